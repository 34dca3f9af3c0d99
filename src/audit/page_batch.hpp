#pragma once

// One batch of a site crawl: a page task per frontier entry, all running at once, each on a
// short-lived thread of its own that shares the crawl's HTTP client and extracts its own page.

#include <cstddef>
#include <functional>
#include <vector>

#include "audit/crawl_frontier.hpp"
#include "crawler/crawl_page.hpp"

namespace zelqor::audit {

// Fetches (and extracts) one entry's page; must not need anything but its entry.
using PageTask = std::function<crawler::CrawledPage(const FrontierEntry& entry)>;
using RecordSink = std::function<void(crawler::CrawledPage record)>;

// Starts `task` for every entry and hands each record to `on_record` on the calling thread, in
// the order the tasks finish. A task that throws, or that cannot be started, is logged as
// "site crawl task failed: …" and yields no record. Returns when every started task has ended;
// the result is the number of tasks started.
std::size_t run_page_batch(const std::vector<FrontierEntry>& entries, const PageTask& task,
                           const RecordSink& on_record);

}  // namespace zelqor::audit
