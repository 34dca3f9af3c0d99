/*
 * Lower-cases ASCII letters only, either as a copy or inside a substring search, leaving other
 * bytes as they are.
 */
#include "audit/ascii_case.hpp"

#include <algorithm>

namespace zelqor::audit {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string to_ascii_lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  return lowered;
}

bool contains_ascii_case_insensitive(std::string_view text, std::string_view lower_needle) {
  const auto match = std::search(text.begin(), text.end(), lower_needle.begin(), lower_needle.end(),
                                 [](char a, char b) { return ascii_lower(a) == b; });
  // An empty needle counts as found. std::search finds it at text.begin(), which equals text.end()
  // when the text is empty.
  return match != text.end() || lower_needle.empty();
}

}  // namespace zelqor::audit
