#include "audit/kept_links.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <vector>

namespace zelqor::audit {
namespace {

std::size_t entry_bytes(const url::Url& link) { return sizeof(url::Url) + link.href().size(); }

// The length of the prefix of `links` that fits in `left`, which it takes from `left`. Beyond it,
// the first link alone is kept when it is short.
std::size_t kept_prefix(const std::vector<url::Url>& links, std::size_t& left) {
  std::size_t kept = 0;
  for (; kept < links.size(); ++kept) {
    const std::size_t bytes = entry_bytes(links[kept]);
    if (bytes > left) break;
    left -= bytes;
  }
  if (kept == 0 && !links.empty() && links.front().href().size() <= kMaxFirstLinkBytes) kept = 1;
  return kept;
}

void cut(std::vector<url::Url>& links, std::size_t kept) {
  links.erase(links.begin() + static_cast<std::ptrdiff_t>(kept), links.end());
  links.shrink_to_fit();
}

}  // namespace

void KeptLinkBudget::keep_within(CrawlRecord& record) {
  if (!record.parsed) return;
  crawler::ParsedPage& page = *record.parsed;
  const std::size_t kept_internal = kept_prefix(page.internal_links, left_);
  const std::size_t kept_external = kept_prefix(page.external_links, left_);
  const std::size_t dropped = page.internal_links.size() - kept_internal + page.external_links.size() - kept_external;
  if (dropped == 0) return;
  record.full_link_counts = link_counts(page, distinct_links(page));
  cut(page.internal_links, kept_internal);
  cut(page.external_links, kept_external);
  page.notes.push_back(fmt::format(fmt::runtime(kLinksNotKeptNote), dropped));
}

}  // namespace zelqor::audit
