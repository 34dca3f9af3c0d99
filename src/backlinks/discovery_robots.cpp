/*
 * Reads robots.txt for the discovery. fetch_discovery_robots derives the host's /robots.txt URL
 * from a candidate and fetches it within the 5-second, 512 KiB bound. It hands the body to
 * parse_discovery_robots, and discovery_path_disallowed then checks candidate paths against the
 * list that results.
 */
#include "backlinks/discovery_robots.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "base/text.hpp"
#include "crawler/ascii.hpp"
#include "crawler/request_limits.hpp"
#include "crawler/text_fetch.hpp"

namespace zelqor::backlinks {
namespace {

constexpr std::string_view kProductToken = "zelqor";
constexpr std::string_view kTooLarge = "robots.txt exceeds the 512 KiB limit.";

constexpr crawler::RequestLimits kDiscoveryRobotsRequest{
    std::chrono::seconds(5), {kDiscoveryRobotsBodyLimit, kTooLarge, kTooLarge}};

}  // namespace

DisallowList parse_discovery_robots(std::string_view text) {
  DisallowList disallowed;
  bool applies = false;  // lines before the first user-agent line never count
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line with no newline is still read; npos makes it the rest of the text.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    // The comment is cut before trimming, so "Disallow: /a # note" gives "/a".
    line = text::trim(line.substr(0, line.find('#')));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string key = ascii_lowercase(text::trim(line.substr(0, colon)));
    const std::string_view value = text::trim(line.substr(colon + 1));

    if (key == "user-agent") {
      const std::string agent = ascii_lowercase(value);
      // Matches "*" or any agent containing the product token in any case, so "Zelqor-Bot"
      // applies; an unrelated user-agent line later switches applying off again.
      applies = agent == "*" || agent.find(kProductToken) != std::string::npos;
    } else if (key == "disallow" && applies) {
      // Empty values are kept, but discovery_path_disallowed never matches them.
      disallowed.emplace_back(value);
    }
  }
  return disallowed;
}

bool discovery_path_disallowed(std::string_view path, const DisallowList& disallowed) {
  for (const std::string& entry : disallowed) {
    // Plain prefix match: "/private" blocks "/private/x" and also "/privateer".
    if (!entry.empty() && path.starts_with(entry)) return true;
  }
  return false;
}

DisallowList fetch_discovery_robots(const crawler::HttpClient& client, const url::Url& candidate,
                                    std::stop_token stop) {
  url::Url robots = candidate;
  // A URL whose path cannot be set gets no restriction.
  if (!robots.set_path("/robots.txt")) return {};
  robots.set_query(std::nullopt);
  robots.set_fragment(std::nullopt);
  std::optional<std::string> body =
      crawler::fetch_success_text(client, robots, kDiscoveryRobotsRequest, std::move(stop));
  if (!body) return {};
  return parse_discovery_robots(*body);
}

}  // namespace zelqor::backlinks
