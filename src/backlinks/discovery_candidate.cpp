/*
 * Turns a found link into a discovery candidate: it refuses any scheme other than http and https,
 * a missing host, the target's exact host and a lowercased path with a skipped ending, and drops
 * query and fragment from the rest.
 */
#include "backlinks/discovery_candidate.hpp"

#include <array>
#include <string>

#include "crawler/ascii.hpp"

namespace zelqor::backlinks {
namespace {

// Matched against the lowercased path, so "/Photo.JPG" is refused as ".jpg".
constexpr std::array<std::string_view, 13> kSkippedEndings = {
    ".jpg", ".jpeg", ".png", ".gif", ".webp", ".svg", ".pdf", ".zip", ".mp4", ".mp3", ".css", ".js", ".xml"};

}  // namespace

std::optional<url::Url> normalize_discovery_candidate(url::Url url, std::string_view target_host) {
  if (url.scheme() != "http" && url.scheme() != "https") return std::nullopt;
  if (!url.has_host() || url.host() == target_host) return std::nullopt;
  const std::string path = ascii_lowercase(url.path());
  for (std::string_view ending : kSkippedEndings) {
    if (path.ends_with(ending)) return std::nullopt;
  }
  // With query and fragment gone, "a?x=1#top" and "a" give the same href, so the crawl's seen set
  // keeps only one.
  url.set_fragment(std::nullopt);
  url.set_query(std::nullopt);
  return url;
}

}  // namespace zelqor::backlinks
