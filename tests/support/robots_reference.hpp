#pragma once

// A slow but obviously right robots.txt matcher and decision, for checking the crawl's own against.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"

namespace zelqor::test_support {

// "*" matches any run of bytes; the pattern must cover the whole path when anchored by a final
// "$", and some prefix of it otherwise. A blank pattern never matches.
inline bool reference_matches(std::string_view pattern, std::string_view path) {
  pattern = text::trim(pattern);
  if (pattern.empty()) return false;
  const bool anchored = pattern.back() == '$';
  if (anchored) pattern.remove_suffix(1);
  // reachable[j]: the pattern read so far can end at path position j.
  std::vector<bool> reachable(path.size() + 1, false);
  reachable[0] = true;
  for (char c : pattern) {
    std::vector<bool> next(path.size() + 1, false);
    for (std::size_t j = 0; j <= path.size(); ++j) {
      if (!reachable[j]) continue;
      if (c == '*') {
        for (std::size_t k = j; k <= path.size(); ++k) next[k] = true;
        break;
      }
      if (j < path.size() && path[j] == c) next[j + 1] = true;
    }
    reachable = std::move(next);
  }
  if (anchored) return reachable[path.size()];
  for (bool end : reachable) {
    if (end) return true;
  }
  return false;
}

// Disallowed exactly when the longest matching Disallow pattern is longer, in bytes as stored,
// than the longest matching Allow pattern.
inline bool reference_allowed(const std::vector<std::string>& allow, const std::vector<std::string>& disallow,
                              std::string_view path) {
  const auto longest = [path](const std::vector<std::string>& patterns) {
    std::size_t longest = 0;
    for (const std::string& pattern : patterns) {
      if (reference_matches(pattern, path)) longest = std::max(longest, pattern.size());
    }
    return longest;
  };
  return longest(disallow) <= longest(allow);
}

}  // namespace zelqor::test_support
