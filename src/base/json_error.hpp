#pragma once

// The error of strict JSON reading, and the texts it is made of. A message names the found JSON
// type and the expected one, a field or a length, but never quotes the input: the text being read
// may be a session or a token, and the message may reach a log line or the page. The one
// exception is an unknown variant name, which the message must name so that it can be corrected.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::json {

// The JSON type of a value. Integer is a number without fraction or exponent; Float is any other
// number.
enum class Kind { Null, Boolean, Integer, Float, String, Array, Object };

// How an error names a found value of this kind: "null", "boolean", "integer", "floating point",
// "string", "sequence", "map".
std::string_view kind_name(Kind kind);

// Where in the read text an error was found: the line (from 1) and the column, which counts the
// bytes of that line up to and including the last one read.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;

  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

class ReadError {
 public:
  ReadError() = default;
  explicit ReadError(std::string message, std::optional<TextPosition> position = std::nullopt)
      : message_(std::move(message)), position_(position) {}

  // The message without the position, e.g. "missing field `max_pages`".
  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] const std::optional<TextPosition>& position() const { return position_; }
  // The message followed by " at line L column C" when the error has a position: the text that
  // callers report.
  [[nodiscard]] std::string text() const;

  friend bool operator==(const ReadError&, const ReadError&) = default;

 private:
  std::string message_;
  std::optional<TextPosition> position_;
};

// A value read from JSON, or why it could not be.
template <typename T>
using ReadResult = Result<T, ReadError>;

// "invalid type: string, expected u32": the value has the wrong JSON type.
std::string invalid_type_message(Kind found, std::string_view expected);
// "invalid value: integer, expected u32": the JSON type is right, the value is not.
std::string invalid_value_message(Kind found, std::string_view expected);
// "invalid length 3, expected struct Settings with 4 elements".
std::string invalid_length_message(std::size_t length, std::string_view expected);
// "missing field `max_pages`".
std::string missing_field_message(std::string_view field);
// "duplicate field `max_pages`".
std::string duplicate_field_message(std::string_view field);
// "unknown variant `Fast`, expected one of `Polite`, `Performance`, `Background`"; with two
// names "expected `Html` or `Pdf`", with one "expected `Html`".
std::string unknown_variant_message(std::string_view name,
                                    std::initializer_list<std::string_view> expected);
std::string unknown_variant_message(std::string_view name, const std::string& expected_list);
// The " expected ..." part of an unknown-variant message for a list of names.
std::string variant_list_text(const std::string_view* names, std::size_t count);

}  // namespace zelqor::json
