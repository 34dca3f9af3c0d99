#pragma once

// ASCII-only case folding, for the texts that protocols, the HTML Standard and our rules compare
// ignoring ASCII case (schemes, hosts, header names, robots.txt keys, media types). Bytes outside
// A-Z, UTF-8 included, are left as they are; nothing here depends on the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace zelqor {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline void ascii_lowercase_in_place(std::string& text) {
  for (char& c : text) c = ascii_lower(c);
}

inline std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  ascii_lowercase_in_place(lowered);
  return lowered;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Whether `text`, ASCII lower-cased, contains `lower_needle` (which must be lower case already).
inline bool contains_ignoring_ascii_case(std::string_view text, std::string_view lower_needle) {
  const auto match = std::search(text.begin(), text.end(), lower_needle.begin(), lower_needle.end(),
                                 [](char a, char b) { return ascii_lower(a) == b; });
  return match != text.end() || lower_needle.empty();
}

}  // namespace zelqor
