#pragma once

// A page's entity links: the absolute http and https URLs named anywhere in its JSON-LD blocks.

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace zelqor::crawler {

// URLs of every block that parses as JSON, in order of discovery, duplicates kept. A block that
// is not JSON (one cut at the size limit, for instance) adds nothing. URLs longer than the crawl's
// URL limit are left out; when `past_url_limit` is given, their number is added to it.
std::vector<url::Url> json_ld_urls(const std::vector<std::string>& blocks, std::size_t* past_url_limit = nullptr);

// Appends the URLs found in `value`: strings that parse as absolute http(s) URLs within the
// crawl's URL limit; arrays in order; objects value by value in ascending key order. Keys
// themselves are never read. Walks with an explicit stack, so deep nesting is safe. Returns how
// many URLs it left out for their length.
std::size_t collect_json_urls(const nlohmann::json& value, std::vector<url::Url>& out);

}  // namespace zelqor::crawler
