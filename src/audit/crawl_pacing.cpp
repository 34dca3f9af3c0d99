/*
 * Each crawl owns a shared wake that its pause waits on. Listing that wake under the run id lets
 * RunWakes end a cancelled run's pause, and a stop callback ends it when the process stops.
 */
#include "audit/crawl_pacing.hpp"

#include <utility>

namespace zelqor::audit {

void CrawlWake::wait_for(CrawlPacing::Clock::duration duration) {
  std::unique_lock lock(mutex_);
  // The predicate ignores spurious wake-ups and returns at once if woken_ was set before the wait
  // began.
  woken_changed_.wait_for(lock, duration, [this] { return woken_; });
}

void CrawlWake::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  woken_changed_.notify_all();
}

RunWakes::Registration::Registration(RunWakes& wakes, std::int64_t run_id, std::shared_ptr<CrawlWake> wake)
    : wakes_(wakes), run_id_(run_id) {
  std::lock_guard lock(wakes_.mutex_);
  wakes_.wakes_[run_id_] = std::move(wake);
}

RunWakes::Registration::~Registration() {
  std::lock_guard lock(wakes_.mutex_);
  wakes_.wakes_.erase(run_id_);
}

void RunWakes::wake(std::int64_t run_id) {
  // The shared pointer is copied under the lock and woken after the lock is released, so the wake
  // outlives a registration removed meanwhile and the two mutexes are never held together.
  std::shared_ptr<CrawlWake> wake;
  {
    std::lock_guard lock(mutex_);
    const auto found = wakes_.find(run_id);
    if (found == wakes_.end()) return;
    wake = found->second;
  }
  wake->wake();
}

WakeablePacing::WakeablePacing(RunWakes* wakes, std::int64_t run_id, std::stop_token stop)
    : registration_(wakes != nullptr ? std::make_unique<RunWakes::Registration>(*wakes, run_id, wake_) : nullptr),
      on_stop_(std::move(stop), [wake = wake_] { wake->wake(); }) {}

}  // namespace zelqor::audit
