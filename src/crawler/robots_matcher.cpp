#include "crawler/robots_matcher.hpp"

#include <string>

namespace zelqor::crawler {

RobotsMatcher::RobotsMatcher(const RobotsRules& rules) : allow_(rules.allow), disallow_(rules.disallow) {}

bool RobotsMatcher::allowed(std::string_view path) const {
  const std::size_t disallowing = disallow_.longest_match(path);
  // Only an Allow pattern at least as long can overrule it: equal lengths allow.
  return disallowing == 0 || allow_.longest_match(path, disallowing) != 0;
}

bool robots_rule_matches(std::string_view pattern, std::string_view path) {
  const std::string single(pattern);
  return RobotsPatternList({&single, 1}).longest_match(path) != 0;
}

}  // namespace zelqor::crawler
