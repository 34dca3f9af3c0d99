#pragma once

// The bounds of one GET: how long it may take and how many (decoded) body bytes it may hold.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelqor::crawler {

struct BodyLimit {
  std::uint64_t max_bytes;  // inclusive: a body of exactly this size is accepted
  std::string_view announced_too_large;  // error text when the Content-Length is over the limit
  std::string_view decoded_too_large;    // error text when the body grows past the limit
};

struct RequestLimits {
  // The time for the whole request, redirects and body included. Absent: the client's own
  // whole-request time-out; present: the shorter of the two.
  std::optional<std::chrono::milliseconds> timeout;
  BodyLimit body;
};

inline constexpr std::uint64_t kPageBodyLimitBytes = 5 * 1024 * 1024;

// A page of an audited site or a backlink source.
inline constexpr RequestLimits kPageRequest{
    std::nullopt,
    {kPageBodyLimitBytes, "Response exceeds the 5 MB audit limit.",
     "Decompressed response exceeds the 5 MB audit limit."}};

// A site's robots.txt: 8 seconds, 1 MiB.
inline constexpr RequestLimits kRobotsTxtRequest{
    std::chrono::seconds(8),
    {1024 * 1024, "robots.txt exceeds the 1 MiB limit.", "robots.txt exceeds the 1 MiB limit."}};

// One sitemap document: 12 seconds, 5 MiB.
inline constexpr RequestLimits kSitemapRequest{
    std::chrono::seconds(12),
    {kPageBodyLimitBytes, "Sitemap exceeds the 5 MB limit.", "Sitemap exceeds the 5 MB limit."}};

}  // namespace zelqor::crawler
