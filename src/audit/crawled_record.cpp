#include "audit/crawled_record.hpp"

#include <string_view>
#include <utility>

#include "audit/canonical.hpp"
#include "audit/page_signals.hpp"

namespace zelqor::audit {

CrawlRecord::CrawlRecord(crawler::CrawledPage record) : crawler::CrawledPage(std::move(record)) {
  if (!parsed) return;
  body.word_count = body_word_count(*parsed);
  body.fingerprint = content_fingerprint(parsed->body_text);
  std::string().swap(parsed->body_text);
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

std::optional<url::Url> crawled_page_canonical(const crawler::CrawledPage& record, const url::Url& base) {
  if (!record.parsed) return std::nullopt;
  return resolve_canonical(*record.parsed, optional_view(record.link_header), base);
}

bool crawled_page_indexable(const crawler::CrawledPage& record) {
  if (!record.parsed) return false;
  return is_indexable(*record.parsed, optional_view(record.x_robots_tag), record.status_code.value_or(0));
}

}  // namespace zelqor::audit
