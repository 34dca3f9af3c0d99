#pragma once

// The discovery's own small robots.txt reader. Unlike the site audit's rule engine it knows only
// disallow lines (no allow lines, wildcards, end anchors or longest-match precedence), each
// user-agent line decides alone whether the lines after it apply, and any failure to get the file
// means no restriction. It is always obeyed.

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "crawler/http_client.hpp"
#include "url/url.hpp"

namespace zelqor::backlinks {

// The disallow values that apply to the discovery, in file order, letter case kept.
using DisallowList = std::vector<std::string>;

// Bounds of the discovery's robots.txt request: 5 seconds, and a body over 512 KiB counts as no
// file at all.
inline constexpr std::size_t kDiscoveryRobotsBodyLimit = 512 * 1024;

DisallowList parse_discovery_robots(std::string_view text);

// True when a non-empty entry is a byte-for-byte prefix of the path.
bool discovery_path_disallowed(std::string_view path, const DisallowList& disallowed);

// The disallow list of the candidate's host (same scheme, host and port, path "/robots.txt").
// Every failure, a status outside 200..299 included, answers an empty list.
DisallowList fetch_discovery_robots(const crawler::HttpClient& client, const url::Url& candidate,
                                    std::stop_token stop = {});

}  // namespace zelqor::backlinks
