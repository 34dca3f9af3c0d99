#pragma once

// Matching URL paths against robots.txt patterns: "*" stands for any run of bytes, a final "$"
// anchors the pattern at the end of the path. Matching takes time linear in the path and the
// pattern, whatever the pattern holds.

#include <string_view>

#include "crawler/robots_rules.hpp"

namespace zelqor::crawler {

// True when `pattern` matches `path`, byte for byte and case-sensitively. A blank pattern never
// matches.
bool robots_rule_matches(std::string_view pattern, std::string_view path);

// The crawl's decision for a path (without its query): disallowed exactly when the longest
// matching Disallow pattern is longer, in bytes as stored, than the longest matching Allow one.
bool robots_path_allowed(const RobotsRules& rules, std::string_view path);

}  // namespace zelqor::crawler
