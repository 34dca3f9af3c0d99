#pragma once

// ASCII white space and token lists, for the places where the HTML Standard splits on white
// space in ASCII alone.

#include <string_view>

#include "base/ascii_case.hpp"

namespace zelqor::crawler {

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
