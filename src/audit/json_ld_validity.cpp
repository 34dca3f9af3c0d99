#include "audit/json_ld_validity.hpp"

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zelqor::audit {
namespace {

// Accepts every event without building a value; only counts nesting. The parser itself keeps
// its state on the heap, so deep input cannot exhaust the stack.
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
  bool open() { return ++depth_ < kMaxJsonLdNesting; }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool is_single_json_document(std::string_view block) {
  // The JSON reader would skip a leading byte-order mark; JSON text does not allow one.
  if (block.starts_with(kUtf8ByteOrderMark)) {
    return false;
  }
  NestingLimitSax sax;
  return nlohmann::json::sax_parse(block.begin(), block.end(), &sax,
                                   nlohmann::json::input_format_t::json, /*strict=*/true,
                                   /*ignore_comments=*/false);
}

}  // namespace zelqor::audit
