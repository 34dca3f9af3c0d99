#include "audit/page_batch.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.hpp"

namespace zelqor::audit {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::site_crawl";

}  // namespace

// A page task's end: its record, or why it has none.
struct PageTaskEnd {
  std::optional<CrawlRecord> record;
  std::string failure;
};

// Task ends in the order they arrive.
class CompletionQueue {
 public:
  void push(PageTaskEnd end) {
    {
      std::lock_guard lock(mutex_);
      ends_.push_back(std::move(end));
    }
    arrived_.notify_one();
  }

  PageTaskEnd pop() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !ends_.empty(); });
    PageTaskEnd end = std::move(ends_.front());
    ends_.pop_front();
    return end;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<PageTaskEnd> ends_;
};

namespace {

PageTaskEnd run_task(const PageTask& task, const FrontierEntry& entry) {
  try {
    return PageTaskEnd{task(entry), {}};
  } catch (const std::exception& error) {
    return PageTaskEnd{std::nullopt, error.what()};
  } catch (...) {
    return PageTaskEnd{std::nullopt, "an unknown error"};
  }
}

}  // namespace

PageWorkers::PageWorkers(std::size_t count) : completions_(std::make_unique<CompletionQueue>()) {
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& error) {
      log::warn(kLogTarget, "site crawl worker not started: {}", error.what());
      break;
    }
  }
}

PageWorkers::~PageWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void PageWorkers::work() {
  while (true) {
    PageJob job{};
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = jobs_.front();
      jobs_.pop_front();
    }
    completions_->push(run_task(*job.task, *job.entry));
  }
}

std::size_t PageWorkers::run_batch(const std::vector<FrontierEntry>& entries, const PageTask& task,
                                   const RecordSink& on_record) {
  // The jobs refer to `task` and the entries, so this call waits for every job it queued, even
  // when something throws on the way. The queue they report to belongs to the workers: a worker
  // may still be leaving push() when this call has taken its last record and returned.
  CompletionQueue& completions = *completions_;
  std::size_t started = 0;
  std::exception_ptr failure;
  if (threads_.empty()) {
    for (const FrontierEntry& entry : entries) completions.push(run_task(task, entry));
    started = entries.size();
  } else {
    try {
      std::lock_guard lock(mutex_);
      for (const FrontierEntry& entry : entries) {
        jobs_.push_back(PageJob{&task, &entry});
        ++started;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    job_ready_.notify_all();
  }
  for (std::size_t finished = 0; finished < started; ++finished) {
    PageTaskEnd end = completions.pop();
    if (failure) continue;
    if (!end.record) {
      log::warn(kLogTarget, "site crawl task failed: {}", end.failure);
      continue;
    }
    try {
      on_record(std::move(*end.record));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return started;
}

}  // namespace zelqor::audit
