#pragma once

// The batches of a site crawl: a page task per frontier entry, all running at once on the crawl's
// own worker threads, which share the crawl's HTTP client and extract their own pages. The
// workers live as long as the crawl, so each batch reuses threads (and their memory) rather than
// starting new ones.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audit/crawl_frontier.hpp"
#include "audit/crawled_record.hpp"

namespace zelqor::audit {

// Fetches (and extracts) one entry's page; must not need anything but its entry.
using PageTask = std::function<CrawlRecord(const FrontierEntry& entry)>;
using RecordSink = std::function<void(CrawlRecord record)>;

class CompletionQueue;

// One page task handed to a worker: what to run, on which entry. Both belong to the batch that
// queued it, which waits for the task's end.
struct PageJob {
  const PageTask* task;
  const FrontierEntry* entry;
};

class PageWorkers {
 public:
  // Starts up to `count` threads; should none start, batches run on the calling thread.
  explicit PageWorkers(std::size_t count);
  ~PageWorkers();  // lets the threads finish and joins them
  PageWorkers(const PageWorkers&) = delete;
  PageWorkers& operator=(const PageWorkers&) = delete;

  // Runs `task` for every entry at once and hands each record to `on_record` on the calling
  // thread, in the order the tasks finish. A task that throws is logged as "site crawl task
  // failed: …" and yields no record. Returns when every task has ended; the result is the
  // number of tasks started.
  std::size_t run_batch(const std::vector<FrontierEntry>& entries, const PageTask& task, const RecordSink& on_record);

 private:
  void work();

  std::unique_ptr<CompletionQueue> completions_;  // outlives every job, so every push
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::deque<PageJob> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zelqor::audit
