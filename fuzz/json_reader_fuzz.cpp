// Feeds arbitrary bytes to the strict JSON reader: parsing and the syntax check must agree, agree
// with nlohmann's own acceptance (apart from our depth bound), and typed reading of any document
// must end in a value or an error, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_reader.hpp"

namespace {

using namespace zelqor::json;

struct Inner {
  std::string name;
  std::optional<std::uint32_t> count;
};

struct Outer {
  std::uint64_t id = 0;
  std::int64_t offset = 0;
  float ratio = 0;
  double precise = 0;
  bool flag = false;
  std::vector<Inner> items;
  std::variant<std::monostate, Inner> choice;
};

const auto kInner = record<Inner>("struct Inner", field("name", &Inner::name, string),
                                  optional_field("count", &Inner::count, u32));
const auto kChoice = variants<std::variant<std::monostate, Inner>>(
    unit("None", std::variant<std::monostate, Inner>{}), with_content("Some", kInner));
const auto kOuter = record<Outer>(
    "struct Outer", field("id", &Outer::id, u64), field("offset", &Outer::offset, i64),
    field("ratio", &Outer::ratio, f32), field("precise", &Outer::precise, f64),
    field("flag", &Outer::flag, boolean), field("items", &Outer::items, list(kInner)),
    field("choice", &Outer::choice, kChoice));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto document = parse_document(text);
  const auto syntax = check_syntax(text);
  if (document.ok() != syntax.ok()) std::abort();
  if (!document.ok() && document.error() != syntax.error()) std::abort();

  // nlohmann accepts what we accept; it also accepts deeper nesting and a leading byte order
  // mark, both of which we refuse.
  const bool accepted_by_nlohmann = nlohmann::json::accept(text);
  if (document.ok() && !accepted_by_nlohmann) std::abort();
  if (!document.ok() && accepted_by_nlohmann &&
      document.error().message() != "recursion limit exceeded" &&
      !text.starts_with("\xEF\xBB\xBF")) {
    std::abort();
  }

  auto outer = read_text(text, kOuter);
  if (outer.ok() != document.ok() && outer.ok()) std::abort();
  if (document.ok()) {
    // Walk the whole tree without recursion, touching every value.
    std::vector<ValueRef> pending{document->root()};
    std::size_t visited = 0;
    while (!pending.empty()) {
      const ValueRef value = pending.back();
      pending.pop_back();
      ++visited;
      (void)value.key();
      (void)value.position();
      if (value.kind() == Kind::Array || value.kind() == Kind::Object) {
        for (ValueRef child : value.children()) pending.push_back(child);
      }
    }
    if (visited == 0) std::abort();
    (void)list(kInner).read(document->root());
    (void)kChoice.read(document->root());
  }
  return 0;
}
