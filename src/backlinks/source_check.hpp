#pragma once

// Inspecting one source page for a link to the audited site, shared by check_backlink and the
// discovery crawl: the strict URL reader for sources, the link finder and the wording of a failed
// source fetch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backlinks/backlink.hpp"
#include "base/result.hpp"
#include "crawler/fetch_error.hpp"
#include "crawler/html_document.hpp"
#include "url/url.hpp"

namespace zelqor::backlinks {

inline constexpr std::string_view kNotHttpUrlMessage = "Use an absolute HTTP or HTTPS URL.";
inline constexpr std::string_view kNoLinkDetail = "No link to the audited domain was found in the source HTML.";
inline constexpr std::string_view kPrivateDestinationDetail = "Private or local network destinations are not crawled.";
inline constexpr std::string_view kUninspectedDetail = "Source HTML could not be inspected.";

// The outcome of inspecting one fetched source page.
struct SourceCheck {
  BacklinkStatus status = BacklinkStatus::Missing;
  std::optional<std::string> anchor_text;
  std::optional<std::string> rel;
  std::optional<std::uint16_t> http_status;
  std::optional<std::string> detail;

  friend bool operator==(const SourceCheck&, const SourceCheck&) = default;
};

// Trims white space and parses the rest as an absolute URL, dropping its fragment. A text that
// does not parse is InvalidUrl carrying the input as received; a scheme other than http or https,
// or no host, is InvalidUrl "Use an absolute HTTP or HTTPS URL.".
Result<url::Url> parse_absolute_http_url(std::string_view input);

// The first a[href] element (document order) whose href, resolved against `base`, has exactly the
// target's host decides: Nofollow when its rel holds the nofollow token, else Live, with its
// whitespace-collapsed text as anchor text and its rel verbatim, both held to the kept length
// (crawler/kept_text.hpp). Without such an element: Missing
// with the no-link detail. Hosts compare as serialised: a leading www label is not folded away.
// The page is parsed within `budget`; a page the parser gives up on (past its memory or time
// budget, markup it cannot handle, or a stop) was never looked at: Missing with the
// could-not-be-inspected detail.
SourceCheck find_backlink_in_html(std::string_view html, const url::Url& base, const url::Url& target,
                                  std::uint16_t http_status, const crawler::ParseBudget& budget = {});

// "Source timed out after 30 seconds.", "Network error: {}", or, for a peer the discovery's
// address policy refused, the private-destination text.
std::string source_fetch_error_text(const crawler::FetchError& error);

// "Source returned HTTP {}.".
std::string source_status_error_text(std::uint16_t status);

}  // namespace zelqor::backlinks
