#include "base/json_reader.hpp"

#include <charconv>
#include <system_error>

namespace zelqor::json {

ReadResult<bool> BooleanReader::read(ValueRef value) const {
  if (value.kind() != Kind::Boolean) {
    return value.error(invalid_type_message(value.kind(), "a boolean"));
  }
  return value.boolean();
}

ReadResult<std::string> StringReader::read(ValueRef value) const {
  if (value.kind() != Kind::String) {
    return value.error(invalid_type_message(value.kind(), "a string"));
  }
  return std::string(value.string());
}

ReadResult<float> Float32Reader::read(ValueRef value) const {
  if (value.kind() == Kind::Integer) {
    return value.is_negative() ? static_cast<float>(value.signed_value())
                               : static_cast<float>(value.unsigned_value());
  }
  if (value.kind() != Kind::Float) return value.error(invalid_type_message(value.kind(), "f32"));
  // Rounding the source text straight to a float avoids the double rounding of text to double
  // to float; beyond the float range the double decides (an infinity or zero).
  const std::string_view text = value.number_text();
  float parsed = 0.0F;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (!text.empty() && status == std::errc() && end == text.data() + text.size()) return parsed;
  return static_cast<float>(value.number());
}

ReadResult<double> Float64Reader::read(ValueRef value) const {
  if (value.kind() != Kind::Integer && value.kind() != Kind::Float) {
    return value.error(invalid_type_message(value.kind(), "f64"));
  }
  return value.number();
}

}  // namespace zelqor::json
