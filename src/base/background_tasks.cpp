#include "base/background_tasks.hpp"

#include <exception>
#include <iterator>
#include <optional>
#include <utility>

#include "base/free_memory.hpp"
#include "base/log.hpp"

namespace zelqor {

bool StopSignal::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool StopSignal::sleep_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return stopped_; });
}

void StopSignal::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  source_.request_stop();
  wake_.notify_all();
}

BackgroundTasks::BackgroundTasks(std::shared_ptr<StopSignal> signal) : signal_(std::move(signal)) {}

BackgroundTasks::~BackgroundTasks() { stop_and_join(); }

bool BackgroundTasks::spawn(std::string name, Task task) {
  std::list<Entry> finished_entries;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    finished_entries = take_finished_locked();
    ++spawning_;
  }
  // Threads are made and joined without the lock: both can take a while, and a join under the
  // lock would make every other spawn wait for it.
  for (Entry& entry : finished_entries) entry.thread.join();

  const auto registered = [this](std::optional<Entry> entry) {
    {
      std::lock_guard lock(mutex_);
      if (entry) entries_.push_back(std::move(*entry));
      --spawning_;
    }
    spawned_.notify_all();
  };
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([name = std::move(name), task = std::move(task), signal = signal_, finished]() mutable {
      try {
        // Ends with its block, so that what the task holds is freed before the memory goes back.
        const Task running = std::move(task);
        running(*signal);
      } catch (const std::exception& error) {
        log::error("zelq_audit::background", "task {} stopped by an unexpected error: {}", name, error.what());
      } catch (...) {
        log::error("zelq_audit::background", "task {} stopped by an unexpected error", name);
      }
      // An audit or a discovery leaves its memory free but mapped in the allocator's arenas.
      release_free_memory();
      finished->store(true);
    });
  } catch (...) {
    registered(std::nullopt);
    throw;
  }
  registered(Entry{std::move(thread), std::move(finished)});
  return true;
}

std::list<BackgroundTasks::Entry> BackgroundTasks::take_finished_locked() {
  std::list<Entry> finished;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto next = std::next(it);
    if (it->finished->load()) finished.splice(finished.end(), entries_, it);
    it = next;
  }
  return finished;
}

void BackgroundTasks::stop_and_join() {
  std::list<Entry> to_join;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    spawned_.wait(lock, [this] { return spawning_ == 0; });
    to_join.swap(entries_);
  }
  signal_->request_stop();
  for (Entry& entry : to_join) entry.thread.join();
}

std::size_t BackgroundTasks::running() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Entry& entry : entries_) count += entry.finished->load() ? 0 : 1;
  return count;
}

}  // namespace zelqor
