#pragma once

// A site crawl's record of one visited URL as the crawl keeps it until the analysis, and what the
// site analysis and the site storage read of it.
//
// A crawl holds up to a thousand records until its analysis, and a hostile page can make any of
// its texts as long as its body. So the page task works out, beside the extraction, everything the
// rules, the scores and the site checks decide on a page's texts (its signals and the figures
// below), and the record keeps those texts held to a fixed length (crawler/kept_text.hpp) for
// quoting and storing only:
// - the body text is gone (its figures stay);
// - the title, description, robots meta, canonical, Open Graph, language and charset texts, the
//   Content-Type, X-Robots-Tag and Link headers and the fetch error are cut to the kept length (a
//   cut description keeps its trimmed text, which is what is quoted of it);
// - of the h1 headings only the first few stay, as many as fill a finding's evidence; the h2 and
//   h3 headings and the hreflang pairs are gone (their counts are in the signals; nothing reads
//   the pairs);
// - the JSON-LD blocks become one block, a JSON array of the entity URLs found in them in order,
//   the only thing read of them after the analysis (the entity link rows).
// URLs are identifiers, not texts to quote: the page's URLs, its links, its canonical and its
// entity links are kept whole, each within the crawl's URL limit (crawler/url_limit.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "audit/audit_storage.hpp"
#include "audit/content_fingerprint.hpp"
#include "audit/page_signals.hpp"
#include "audit/text_digest.hpp"
#include "crawler/crawl_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// All that the rules, the scores and the site analysis read of a page's body text.
struct BodyTextFigures {
  std::size_t word_count = 0;                     // body_word_count of the page
  std::optional<ContentFingerprint> fingerprint;  // content_fingerprint of its body text
};

// What the site analysis and the storage read of a page's declared canonical, worked out on the
// whole declaration.
struct CanonicalFigures {
  bool declared = false;  // an HTML canonical, or a canonical entry in the Link header
  // Resolved against the page's URL within the crawl's URL limit, without its query, which no
  // check reads; none when it does not resolve or is past the limit.
  std::optional<url::Url> resolved;
  std::optional<std::string> stored_text;  // the resolved canonical's whole text, query included
};

// The page task's record with its page's texts held as described above.
struct CrawlRecord : crawler::CrawledPage {
  explicit CrawlRecord(crawler::CrawledPage record);

  // The record loses its page (a redirect off the site), figures and all.
  void drop_page();

  BodyTextFigures body;       // of the parsed page; zero and none without one
  PageSignals signals;        // of the parsed page and its response, on their whole texts
  CanonicalFigures canonical;
  bool json_ld_names_local_business = false;  // some block names "localbusiness", ASCII case ignored
  // What the page's duplicate-title group is known by: its key (the trimmed title, ASCII
  // lower-cased) when that is within the kept length, else the key's digest (text_key or
  // digest_key). None without a title or with a blank one.
  std::optional<std::string> title_group;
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

// The text the record's page row stores as its canonical URL: the canonical its page declares,
// resolved against the page's URL; none without a page, or past the crawl's URL limit.
std::optional<std::string> crawled_page_canonical(const CrawlRecord& record);

// Whether the record's page may be indexed; false without a page.
bool crawled_page_indexable(const CrawlRecord& record);

}  // namespace zelqor::audit
