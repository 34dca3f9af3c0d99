#include "audit/json_ld_validity.hpp"

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace zelqor::audit {
namespace {

// Arrays and objects nested this deep or deeper make a block invalid.
constexpr std::size_t kMaxNesting = 128;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Accepts every event without keeping anything; only counts nesting. The parser keeps its own
// state on the heap, so deep input cannot exhaust the stack. This is the shared strict syntax
// rule (json::check_syntax) without its position bookkeeping, which the rules never report and
// which would cost a third of the time of judging a page.
class NestingLimitSax final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool /*value*/) override { return true; }
  bool number_integer(number_integer_t /*value*/) override { return true; }
  bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
  bool string(string_t& /*value*/) override { return true; }
  bool binary(binary_t& /*value*/) override { return true; }
  bool start_object(std::size_t /*elements*/) override { return open(); }
  bool key(string_t& /*value*/) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*elements*/) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  bool open() { return ++depth_ < kMaxNesting; }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

}  // namespace

bool is_single_json_document(std::string_view block) {
  // The JSON parser would skip a leading byte-order mark; JSON text does not allow one.
  if (block.starts_with(kUtf8ByteOrderMark)) {
    return false;
  }
  NestingLimitSax sax;
  return nlohmann::json::sax_parse(block.begin(), block.end(), &sax,
                                   nlohmann::json::input_format_t::json, /*strict=*/true,
                                   /*ignore_comments=*/false);
}

}  // namespace zelqor::audit
