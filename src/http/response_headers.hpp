#pragma once

// The header fields of one HTTP response, as received: names and values are raw bytes, in the
// order the server sent them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::http {

struct HeaderField {
  std::string name;
  std::string value;
};

class ResponseHeaders {
 public:
  void add(std::string name, std::string value);
  void clear() { fields_.clear(); }

  [[nodiscard]] const std::vector<HeaderField>& fields() const { return fields_; }
  // The first value of `name` (matched ASCII case-insensitively), any bytes.
  [[nodiscard]] std::optional<std::string_view> first(std::string_view name) const;
  // The first value of `name` when it passes the visible-ASCII test; absent when the header is
  // missing or its first value fails the test.
  [[nodiscard]] std::optional<std::string> first_visible_ascii(std::string_view name) const;
  // Every value of `name` that passes the visible-ASCII test, in order, joined by ", "; absent
  // when none passes.
  [[nodiscard]] std::optional<std::string> joined_visible_ascii(std::string_view name) const;

 private:
  std::vector<HeaderField> fields_;
};

// True when every byte is a tab or in 0x20..0x7E: the only header values later stages see as text.
bool is_visible_ascii(std::string_view value);

}  // namespace zelqor::http
