#include "crawler/robots_matcher.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/text.hpp"

namespace zelqor::crawler {
namespace {

// Leftmost occurrence of `needle` in `haystack` at or after `from` (Knuth-Morris-Pratt, so a
// hostile pattern cannot make the search quadratic). `needle` is not empty.
std::size_t find_linear(std::string_view haystack, std::string_view needle, std::size_t from) {
  std::vector<std::size_t> border(needle.size(), 0);
  for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }
  for (std::size_t i = from, k = 0; i < haystack.size(); ++i) {
    while (k > 0 && haystack[i] != needle[k]) k = border[k - 1];
    if (haystack[i] == needle[k]) ++k;
    if (k == needle.size()) return i + 1 - needle.size();
  }
  return std::string_view::npos;
}

std::vector<std::string_view> split_on_star(std::string_view pattern) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t star = pattern.find('*', start);
    if (star == std::string_view::npos) {
      pieces.push_back(pattern.substr(start));
      return pieces;
    }
    pieces.push_back(pattern.substr(start, star - start));
    start = star + 1;
  }
}

std::size_t longest_match(const std::vector<std::string>& patterns, std::string_view path) {
  std::size_t longest = 0;
  for (const std::string& pattern : patterns) {
    if (pattern.size() > longest && robots_rule_matches(pattern, path)) longest = pattern.size();
  }
  return longest;
}

}  // namespace

bool robots_rule_matches(std::string_view pattern, std::string_view path) {
  pattern = text::trim(pattern);
  if (pattern.empty()) return false;
  const bool anchored = pattern.back() == '$';
  if (anchored) pattern.remove_suffix(1);
  if (anchored && pattern.empty()) return path.empty();

  const std::vector<std::string_view> pieces = split_on_star(pattern);
  if (!path.starts_with(pieces.front())) return false;
  if (pieces.size() == 1) return !anchored || path.size() == pieces.front().size();

  // Greedy leftmost placement ends each piece as early as possible, which leaves the most room
  // for the pieces after it; no other placement can succeed where this one fails.
  std::size_t position = pieces.front().size();
  const bool last_at_end = anchored && !pieces.back().empty();
  const std::size_t placed_greedily = last_at_end ? pieces.size() - 1 : pieces.size();
  for (std::size_t i = 1; i < placed_greedily; ++i) {
    if (pieces[i].empty()) continue;
    std::size_t found = find_linear(path, pieces[i], position);
    if (found == std::string_view::npos) return false;
    position = found + pieces[i].size();
  }
  if (!last_at_end) return true;  // unanchored, or anchored after a trailing "*"
  const std::string_view last = pieces.back();
  return path.size() >= position + last.size() && path.ends_with(last);
}

bool robots_path_allowed(const RobotsRules& rules, std::string_view path) {
  return longest_match(rules.disallow, path) <= longest_match(rules.allow, path);
}

}  // namespace zelqor::crawler
