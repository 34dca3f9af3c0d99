#pragma once

// ASCII-only text operations, for the places where protocols and the HTML Standard ignore case or
// split on white space in ASCII alone.

#include <string>
#include <string_view>

namespace zelqor::crawler {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Blank, tab, line feed, form feed and carriage return.
inline bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// True when the white-space separated token list holds `token`, ignoring ASCII case.
inline bool has_token_ignoring_ascii_case(std::string_view list, std::string_view token) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && is_ascii_white_space(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !is_ascii_white_space(list[end])) ++end;
    if (end > pos && equals_ignoring_ascii_case(list.substr(pos, end - pos), token)) return true;
    pos = end;
  }
  return false;
}

}  // namespace zelqor::crawler
