/*
 * Builds the texts of read errors from JSON kinds, lengths, field names and variant names, and
 * appends a line-and-column position to a ReadError's message when it has one. Each message
 * builder joins a fixed prefix with the names it is given. variant_list_text formats the list of
 * expected names that unknown_variant_message appends, and the initializer-list overload forwards
 * to the string overload.
 */
#include "base/json_error.hpp"

namespace zelqor::json {

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return "boolean";
    case Kind::Integer:
      return "integer";
    case Kind::Float:
      return "floating point";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  // Reached only for a Kind value outside the seven enumerators the switch handles.
  return "value";
}

std::string ReadError::text() const {
  // Without a position the message is returned unchanged.
  if (!position_) return message_;
  return message_ + " at line " + std::to_string(position_->line) + " column " +
         std::to_string(position_->column);
}

std::string invalid_type_message(Kind found, std::string_view expected) {
  std::string message = "invalid type: ";
  message += kind_name(found);
  message += ", expected ";
  message += expected;
  return message;
}

std::string invalid_value_message(Kind found, std::string_view expected) {
  std::string message = "invalid value: ";
  message += kind_name(found);
  message += ", expected ";
  message += expected;
  return message;
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  std::string message = "invalid length ";
  message += std::to_string(length);
  message += ", expected ";
  message += expected;
  return message;
}

std::string missing_field_message(std::string_view field) {
  std::string message = "missing field `";
  message += field;
  message += '`';
  return message;
}

std::string duplicate_field_message(std::string_view field) {
  std::string message = "duplicate field `";
  message += field;
  message += '`';
  return message;
}

std::string variant_list_text(const std::string_view* names, std::size_t count) {
  auto quoted = [](std::string_view name) {
    std::string text = "`";
    text += name;
    text += '`';
    return text;
  };
  // An empty list still produces readable text instead of an empty string.
  if (count == 0) return "no variants";
  if (count == 1) return quoted(names[0]);
  if (count == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  // Three or more names read as "one of `A`, `B`, `C`"; two names are joined only by "or", without
  // "one of".
  std::string text = "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += quoted(names[i]);
  }
  return text;
}

std::string unknown_variant_message(std::string_view name, const std::string& expected_list) {
  std::string message = "unknown variant `";
  message += name;
  message += "`, expected ";
  message += expected_list;
  return message;
}

std::string unknown_variant_message(std::string_view name,
                                    std::initializer_list<std::string_view> expected) {
  // Passes the list's start pointer and size as the array that variant_list_text expects.
  return unknown_variant_message(name, variant_list_text(expected.begin(), expected.size()));
}

}  // namespace zelqor::json
