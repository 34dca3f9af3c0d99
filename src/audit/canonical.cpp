/*
 * Finds the canonical URL a page declares. The HTML canonical wins. Otherwise the Link header is
 * split at commas, and the first entry that names rel canonical and has a bracketed target is
 * used. resolve_canonical then parses that text as absolute first, falls back to the page's base,
 * and drops the fragment.
 */
#include "audit/canonical.hpp"

#include <array>

#include "base/ascii_case.hpp"
#include "base/text.hpp"

namespace zelqor::audit {
namespace {

// Only these exact spellings count; a rel list or other spacing is not recognised.
constexpr std::array<std::string_view, 3> kCanonicalRelations = {
    "rel=\"canonical\"", "rel=canonical", "rel='canonical'"};

bool names_canonical(std::string_view entry) {
  // Lower-casing first lets "REL=Canonical" match, and the substring test lets the relation sit
  // anywhere in the entry.
  const std::string lowered = ascii_lowercase(entry);
  for (std::string_view relation : kCanonicalRelations) {
    if (lowered.find(relation) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::optional<std::string_view> bracketed_target(std::string_view entry) {
  const std::size_t open = entry.find('<');
  if (open == std::string_view::npos) {
    return std::nullopt;
  }
  // The '>' is searched only after the '<', so an entry such as "a>b<c" with no later '>' yields
  // none.
  const std::size_t close = entry.find('>', open + 1);
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  return text::trim(entry.substr(open + 1, close - open - 1));
}

}  // namespace

std::optional<std::string_view> link_header_canonical(std::string_view link_header) {
  // A plain split at commas: a URL holding a comma is cut, and its entry then has no "<...>".
  std::size_t start = 0;
  // Using <= also visits the empty piece after a trailing comma. For "<a>; rel=canonical", end
  // becomes the size, the single entry is checked, start becomes size + 1, and the loop stops.
  while (start <= link_header.size()) {
    std::size_t end = link_header.find(',', start);
    if (end == std::string_view::npos) {
      end = link_header.size();
    }
    const std::string_view entry = link_header.substr(start, end - start);
    if (names_canonical(entry)) {
      // An entry that names canonical but has no "<...>" is passed over, and the search goes on to
      // later entries.
      if (auto target = bracketed_target(entry)) {
        return target;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string_view> canonical_candidate(const crawler::ParsedPage& page,
                                                    std::optional<std::string_view> link_header) {
  if (page.canonical_href) {
    return std::string_view(*page.canonical_href);
  }
  if (link_header) {
    return link_header_canonical(*link_header);
  }
  return std::nullopt;
}

std::optional<url::Url> resolve_canonical(const crawler::ParsedPage& page,
                                          std::optional<std::string_view> link_header,
                                          const url::Url& base) {
  const std::optional<std::string_view> candidate = canonical_candidate(page, link_header);
  if (!candidate) {
    return std::nullopt;
  }
  // Parsing without a base first leaves an absolute candidate as it is; only text that fails as
  // absolute, such as "/page", is resolved against base.
  auto parsed = url::Url::parse(*candidate);
  if (!parsed.ok()) {
    parsed = url::Url::parse(*candidate, &base);
  }
  if (!parsed.ok()) {
    return std::nullopt;
  }
  url::Url canonical = std::move(parsed).value();
  canonical.set_fragment(std::nullopt);
  return canonical;
}

}  // namespace zelqor::audit
