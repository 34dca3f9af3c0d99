#pragma once

// The link lists a site crawl keeps from its pages until the analysis and the storage, held to one
// bound per run. A page of a few megabytes may carry thousands of long links; a thousand such pages
// would keep gigabytes in memory and write gigabytes of link rows in the run's final transaction.
// Links beyond the bound are counted, not kept: the page row still carries the page's true link
// counts, and a note on the page says how many of its links were left out of its link rows.

#include <cstddef>
#include <string_view>

#include "audit/crawled_record.hpp"

namespace zelqor::audit {

// Bytes of link entries (the URL object and its text) that one run keeps, across all its pages.
// Far above what ordinary sites bring (a thousand pages of two hundred links of a hundred bytes
// take about 40 MiB).
inline constexpr std::size_t kMaxKeptLinkBytesPerRun = 96 * 1024 * 1024;

// The note a page gets when some of its links were not kept; {} is their number.
inline constexpr std::string_view kLinksNotKeptNote =
    "Link storage reached the run's safety limit: {} of this page's links were counted but not stored.";
// The note a page gets when some of the entity links of its JSON-LD were not kept.
inline constexpr std::string_view kEntityLinksNotKeptNote =
    "Link storage reached the run's safety limit: {} of this page's JSON-LD entity links were not stored.";

class KeptLinkBudget {
 public:
  explicit KeptLinkBudget(std::size_t bytes) : left_(bytes) {}

  // Keeps as many of the record's links as the bytes left allow, internal before external before
  // the entity links of its JSON-LD, in list order; the rest are dropped after the record's link
  // counts are taken, and the page gets the notes. Beyond the bound a page still keeps the first
  // link of each of its lists (no longer than the crawl's URL limit), so that whether it has
  // internal or external links at all is judged as before. A record without a parsed page is left
  // alone.
  void keep_within(CrawlRecord& record);

 private:
  std::size_t left_;
};

}  // namespace zelqor::audit
