#include "base/background_tasks.hpp"

#include <exception>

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
  wake_.notify_all();
}

BackgroundTasks::BackgroundTasks() : signal_(std::make_shared<StopSignal>()) {}

BackgroundTasks::~BackgroundTasks() { stop_and_join(); }

bool BackgroundTasks::spawn(std::string name, Task task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  join_finished_locked();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([name = std::move(name), task = std::move(task), signal = signal_, finished] {
    try {
      task(*signal);
    } catch (const std::exception& error) {
      log::error("zelq_audit::background", "task {} stopped by an unexpected error: {}", name, error.what());
    } catch (...) {
      log::error("zelq_audit::background", "task {} stopped by an unexpected error", name);
    }
    finished->store(true);
  });
  entries_.push_back(Entry{std::move(thread), std::move(finished)});
  return true;
}

void BackgroundTasks::join_finished_locked() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void BackgroundTasks::stop_and_join() {
  std::list<Entry> to_join;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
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
