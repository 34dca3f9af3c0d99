#pragma once

// robots.txt as the site audit obeys it: the rules of the groups that best match our user agent,
// and every Sitemap line of the file.

#include <string>
#include <string_view>
#include <vector>

#include "url/url.hpp"

namespace zelqor::crawler {

struct RobotsRules {
  std::vector<std::string> allow;     // patterns of the chosen groups, file order, trimmed
  std::vector<std::string> disallow;  // the same; an empty pattern is kept and never matches
  std::vector<url::Url> sitemaps;     // every Sitemap line, resolved against the site root
};

// Never fails: lines it cannot read are ignored.
RobotsRules parse_robots_txt(std::string_view text, const url::Url& site_root, std::string_view user_agent);

}  // namespace zelqor::crawler
