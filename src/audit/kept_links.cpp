#include "audit/kept_links.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crawler/json_ld_urls.hpp"

namespace zelqor::audit {
namespace {

std::size_t entry_bytes(const url::Url& link) { return sizeof(url::Url) + link.href().size(); }

// The length of the prefix of `links` that fits in `left`, which it takes from `left`; at least
// the first link.
std::size_t kept_prefix(const std::vector<url::Url>& links, std::size_t& left) {
  std::size_t kept = 0;
  for (; kept < links.size(); ++kept) {
    const std::size_t bytes = entry_bytes(links[kept]);
    if (bytes > left) break;
    left -= bytes;
  }
  if (kept == 0 && !links.empty()) kept = 1;
  return kept;
}

void cut(std::vector<url::Url>& links, std::size_t kept) {
  links.erase(links.begin() + static_cast<std::ptrdiff_t>(kept), links.end());
  links.shrink_to_fit();
}

// The record keeps its entity links as the one JSON array its JSON-LD became (crawled_record.hpp):
// as many of them as fit in `left`, which they take from it. Returns how many were dropped.
std::size_t keep_entity_links(std::vector<std::string>& json_ld, std::size_t& left) {
  std::size_t bytes = 0;
  for (const std::string& block : json_ld) bytes += block.size();
  if (bytes <= left) {
    left -= bytes;
    return 0;
  }
  const std::vector<url::Url> urls = crawler::json_ld_urls(json_ld);
  nlohmann::json kept = nlohmann::json::array();
  std::size_t kept_bytes = 2;  // the brackets
  for (const url::Url& url : urls) {
    const std::size_t entry = url.href().size() + 3;  // quotes and a comma, escapes aside
    if (kept_bytes + entry > left) break;
    kept_bytes += entry;
    kept.push_back(url.href());
  }
  const std::size_t dropped = urls.size() - kept.size();
  std::vector<std::string> rest;
  if (!kept.empty()) rest.push_back(kept.dump());
  for (const std::string& block : rest) left -= std::min(left, block.size());
  json_ld.swap(rest);
  return dropped;
}

}  // namespace

void KeptLinkBudget::keep_within(CrawlRecord& record) {
  if (!record.parsed) return;
  crawler::ParsedPage& page = *record.parsed;
  const std::size_t kept_internal = kept_prefix(page.internal_links, left_);
  const std::size_t kept_external = kept_prefix(page.external_links, left_);
  const std::size_t dropped = page.internal_links.size() - kept_internal + page.external_links.size() - kept_external;
  if (dropped > 0) {
    record.full_link_counts = link_counts(page, distinct_links(page));
    cut(page.internal_links, kept_internal);
    cut(page.external_links, kept_external);
    page.notes.push_back(fmt::format(fmt::runtime(kLinksNotKeptNote), dropped));
  }
  if (const std::size_t dropped_entities = keep_entity_links(page.json_ld, left_); dropped_entities > 0) {
    page.notes.push_back(fmt::format(fmt::runtime(kEntityLinksNotKeptNote), dropped_entities));
  }
}

}  // namespace zelqor::audit
