#include "audit/page_batch.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/log.hpp"

namespace zelqor::audit {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::site_crawl";

// A task's end: its record, or why it has none.
struct TaskEnd {
  std::optional<crawler::CrawledPage> record;
  std::string failure;
};

// Task ends in the order they arrive.
class CompletionQueue {
 public:
  void push(TaskEnd end) {
    {
      std::lock_guard lock(mutex_);
      ends_.push_back(std::move(end));
    }
    arrived_.notify_one();
  }

  TaskEnd pop() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !ends_.empty(); });
    TaskEnd end = std::move(ends_.front());
    ends_.pop_front();
    return end;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<TaskEnd> ends_;
};

TaskEnd run_task(const PageTask& task, const FrontierEntry& entry) {
  try {
    return TaskEnd{task(entry), {}};
  } catch (const std::exception& error) {
    return TaskEnd{std::nullopt, error.what()};
  } catch (...) {
    return TaskEnd{std::nullopt, "an unknown error"};
  }
}

}  // namespace

std::size_t run_page_batch(const std::vector<FrontierEntry>& entries, const PageTask& task,
                           const RecordSink& on_record) {
  // Declared before the threads: they are joined (the jthreads' destructors) before it goes.
  CompletionQueue completions;
  std::vector<std::jthread> workers;
  workers.reserve(entries.size());
  for (const FrontierEntry& entry : entries) {
    try {
      workers.emplace_back([&completions, &task, &entry] { completions.push(run_task(task, entry)); });
    } catch (const std::exception& error) {
      log::warn(kLogTarget, "site crawl task failed: {}", error.what());
    }
  }
  for (std::size_t finished = 0; finished < workers.size(); ++finished) {
    TaskEnd end = completions.pop();
    if (!end.record) {
      log::warn(kLogTarget, "site crawl task failed: {}", end.failure);
      continue;
    }
    on_record(std::move(*end.record));
  }
  return workers.size();
}

}  // namespace zelqor::audit
