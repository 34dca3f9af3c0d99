#pragma once

// The crawl's robots.txt decision for URL paths: "*" stands for any run of bytes, a final "$"
// anchors the pattern at the end of the path. Matching takes time linear in the path and the
// pattern, whatever the pattern holds.

#include <string_view>

#include "crawler/robots_pattern_list.hpp"
#include "crawler/robots_rules.hpp"

namespace zelqor::crawler {

// The rules prepared once, when robots.txt is read, for the checks of every page of a crawl.
class RobotsMatcher {
 public:
  explicit RobotsMatcher(const RobotsRules& rules);

  // The decision for a path (without its query): disallowed exactly when the longest matching
  // Disallow pattern is longer, in bytes as stored, than the longest matching Allow one.
  [[nodiscard]] bool allowed(std::string_view path) const;

 private:
  RobotsPatternList allow_;
  RobotsPatternList disallow_;
};

// True when `pattern` matches `path`, byte for byte and case-sensitively. A blank pattern never
// matches.
bool robots_rule_matches(std::string_view pattern, std::string_view path);

}  // namespace zelqor::crawler
