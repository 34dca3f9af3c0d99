#pragma once

// A page's entity links: the absolute http and https URLs named anywhere in its JSON-LD blocks.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace zelqor::crawler {

// URLs of every block that parses as JSON, in order of discovery, duplicates kept. A block that
// is not JSON (one cut at the size limit, for instance) adds nothing.
std::vector<url::Url> json_ld_urls(const std::vector<std::string>& blocks);

// Appends the URLs found in `value`: strings that parse as absolute http(s) URLs; arrays in
// order; objects value by value in ascending key order. Keys themselves are never read. Walks
// with an explicit stack, so deep nesting is safe.
void collect_json_urls(const nlohmann::json& value, std::vector<url::Url>& out);

}  // namespace zelqor::crawler
