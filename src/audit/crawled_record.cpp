/*
 * Turns a crawled page into the record the audit keeps. While the full parse is still present, the
 * constructor works out the word count, fingerprint, signals, canonical figures, local-business
 * flag and title group. It then cuts the parsed texts to their kept forms and frees the lists it
 * no longer needs. drop_page clears all of these derived fields.
 */
#include "audit/crawled_record.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/canonical.hpp"
#include "audit/page_urls.hpp"
#include "base/ascii_case.hpp"
#include "base/text.hpp"
#include "crawler/kept_text.hpp"

namespace zelqor::audit {
namespace {

bool names_local_business(const crawler::ParsedPage& page) {
  // This is a case-insensitive substring test on each raw JSON-LD block, so any mention of
  // "localbusiness" counts.
  for (const std::string& block : page.json_ld) {
    if (contains_ignoring_ascii_case(block, "localbusiness")) return true;
  }
  return false;
}

std::optional<std::string> title_group_of(const crawler::ParsedPage& page) {
  if (!page.title) return std::nullopt;
  // Titles are grouped by their trimmed, lower-cased text. A blank title has no group, and one
  // over the kept length is keyed by its digest.
  const std::string key = ascii_lowercase(text::trim(*page.title));
  if (key.empty()) return std::nullopt;
  if (!crawler::exceeds_kept_length(key)) return text_key(key);
  return digest_key(text_digest(key));
}

CanonicalFigures canonical_figures(const crawler::ParsedPage& page, std::optional<std::string_view> link_header,
                                   std::optional<url::Url> resolved) {
  CanonicalFigures figures;
  // declared is true even when the declared text could not be resolved into a URL.
  figures.declared = page.canonical_href || (link_header && link_header_canonical(*link_header));
  if (!resolved) return figures;
  figures.stored_text = resolved->href();
  // The stored text keeps the query, while the resolved URL used for comparison loses it.
  resolved->set_query(std::nullopt);
  figures.resolved = std::move(resolved);
  return figures;
}

// The first h1 headings, each held to the kept length, until they fill a finding's evidence: the
// evidence joins them with " | " and keeps as many characters as a kept text.
std::vector<std::string> kept_h1(const std::vector<std::string>& headings) {
  constexpr std::size_t kSeparatorCodePoints = 3;
  std::vector<std::string> kept;
  std::size_t joined = 0;
  for (const std::string& heading : headings) {
    // The test runs before each heading is added, so the heading that carries the count past the
    // kept length is still kept; only the next one is dropped.
    if (joined > crawler::kMaxKeptTextCodePoints) break;
    if (!kept.empty()) joined += kSeparatorCodePoints;
    kept.push_back(crawler::kept_text(heading));
    joined += text::count_code_points(kept.back());
  }
  return kept;
}

// The page's entity URLs, in the order json_ld_urls finds them, as one JSON array: read back
// through json_ld_urls, it gives the same URLs.
std::vector<std::string> entity_url_block(const std::vector<url::Url>& urls) {
  if (urls.empty()) return {};
  nlohmann::json block = nlohmann::json::array();
  for (const url::Url& url : urls) block.push_back(url.href());
  return {block.dump()};
}

template <typename T>
void release(std::vector<T>& list) {
  // Swapping with an empty vector also frees the capacity, which clear would keep.
  std::vector<T>().swap(list);
}

// The page's texts held as the record keeps them, once everything judged on them is worked out.
void hold_texts(crawler::ParsedPage& page, const std::vector<url::Url>& entity_links) {
  crawler::keep_text(page.lang);
  crawler::keep_text(page.charset);
  crawler::keep_text(page.meta_robots);
  crawler::keep_text(page.title);
  // The meta description is trimmed only when it is too long; a shorter one stays exactly as
  // parsed.
  if (page.meta_description && crawler::exceeds_kept_length(*page.meta_description)) {
    page.meta_description = crawler::kept_text(text::trim(*page.meta_description));
  }
  crawler::keep_text(page.canonical_href);
  crawler::keep_text(page.og_title);
  crawler::keep_text(page.og_description);
  page.h1 = kept_h1(page.h1);
  release(page.h2);
  release(page.h3);
  // The raw JSON-LD blocks are replaced by one block of entity URLs, or by none, which is why
  // names_local_business reads them before this.
  page.json_ld = entity_url_block(entity_links);
  release(page.hreflang);
}

}  // namespace

CrawlRecord::CrawlRecord(crawler::CrawledPage record) : crawler::CrawledPage(std::move(record)) {
  if (parsed) {
    crawler::ParsedPage& page = *parsed;
    body.word_count = body_word_count(page);
    body.fingerprint = content_fingerprint(page.body_text);
    // The body text is freed as soon as it is fingerprinted, so any later step sees it empty.
    std::string().swap(page.body_text);
    signals = compute_page_signals(
        page, ResponseTexts{optional_view(content_type), optional_view(link_header), optional_view(x_robots_tag)},
        body.word_count);
    PageUrls urls = take_page_urls(page, optional_view(link_header), page_url(*this));
    canonical = canonical_figures(page, optional_view(link_header), std::move(urls.canonical));
    json_ld_names_local_business = names_local_business(page);
    title_group = title_group_of(page);
    // This runs last because it shortens the texts and replaces json_ld, which the steps above
    // read in full.
    hold_texts(page, urls.entity_links);
  }
  // These response texts are trimmed whether or not the page parsed, and only after the steps
  // above have read them whole.
  crawler::keep_text(content_type);
  crawler::keep_text(x_robots_tag);
  crawler::keep_text(link_header);
  crawler::keep_text(fetch_error);
}

void CrawlRecord::drop_page() {
  parsed.reset();
  body = {};
  signals = {};
  canonical = {};
  json_ld_names_local_business = false;
  title_group.reset();
  full_link_counts.reset();
}

std::optional<std::string_view> optional_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

const url::Url& page_url(const crawler::CrawledPage& record) {
  return record.final_url ? *record.final_url : record.requested_url;
}

bool is_analysed(const crawler::CrawledPage& record) {
  return record.parsed && record.status_code && record.response_ms && record.html_bytes;
}

std::optional<std::string> crawled_page_canonical(const CrawlRecord& record) {
  if (!record.parsed) return std::nullopt;
  return record.canonical.stored_text;
}

bool crawled_page_indexable(const CrawlRecord& record) {
  if (!record.parsed) return false;
  return is_indexable(record.signals, record.status_code.value_or(0));
}

}  // namespace zelqor::audit
