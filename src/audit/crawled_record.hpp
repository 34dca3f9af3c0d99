#pragma once

// A site crawl's record of one visited URL as the crawl keeps it until the analysis, and what the
// site analysis and the site storage read of it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "audit/audit_storage.hpp"
#include "audit/content_fingerprint.hpp"
#include "crawler/crawl_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// All that the rules, the scores and the site analysis read of a page's body text.
struct BodyTextFigures {
  std::size_t word_count = 0;                     // body_word_count of the page
  std::optional<ContentFingerprint> fingerprint;  // content_fingerprint of its body text
};

// The page task's record with its page's body text replaced by the figures read from it. A crawl
// holds up to a thousand records until its analysis, and the body texts would be most of their
// size; the figures are worked out in the page task, beside the extraction.
struct CrawlRecord : crawler::CrawledPage {
  explicit CrawlRecord(crawler::CrawledPage record);

  BodyTextFigures body;  // of the parsed page; zero and none without one
  // The page's link counts taken before its link lists were cut to the run's bound; none while
  // the lists are whole.
  std::optional<LinkCounts> full_link_counts;
};

// A view of an optional header text, for the rules and scores that borrow the record's texts.
std::optional<std::string_view> optional_view(const std::optional<std::string>& text);

// The record's final URL when it has one, else the URL it was asked for.
const url::Url& page_url(const crawler::CrawledPage& record);

// A record the analysis judges and scores: an extracted page with its status, time and size.
bool is_analysed(const crawler::CrawledPage& record);

// The canonical URL the record's page declares, resolved against `base`; none without a page.
std::optional<url::Url> crawled_page_canonical(const crawler::CrawledPage& record, const url::Url& base);

// Whether the record's page may be indexed; false without a page.
bool crawled_page_indexable(const crawler::CrawledPage& record);

}  // namespace zelqor::audit
