/*
 * The constructor's thread waits until the latest due time has passed with no newer request, then
 * runs the action with the lock released. Each request only moves the due time forward.
 */
#include "base/debounced_action.hpp"

#include <exception>

#include "base/log.hpp"

namespace zelqor {

DebouncedAction::DebouncedAction(std::chrono::milliseconds quiet, std::function<void()> action)
    : quiet_(quiet), action_(std::move(action)), thread_([this](const std::stop_token& stop) { wait_and_run(stop); }) {}

DebouncedAction::~DebouncedAction() {
  thread_.request_stop();
  wake_.notify_all();
}

void DebouncedAction::request() {
  {
    std::lock_guard lock(mutex_);
    // Each request replaces the due time. Example: with quiet 200 ms and requests at 0 and 150 ms,
    // the action runs once, at 350 ms.
    due_ = Clock::now() + quiet_;
  }
  wake_.notify_all();
}

void DebouncedAction::wait_and_run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!due_) {
      wake_.wait(lock, stop, [this] { return due_.has_value(); });
      continue;
    }
    const Clock::time_point due = *due_;
    if (Clock::now() < due) {
      // Woken early by a later request (which moved the time on) or by the stop: look again.
      wake_.wait_until(lock, stop, due, [this, due] { return due_ != due; });
      continue;
    }
    // Cleared before the action runs, so a request made during the run schedules one more run.
    due_.reset();
    lock.unlock();
    try {
      action_();
    } catch (const std::exception& error) {
      log::error("zelq_audit::base", "a deferred action failed: {}", error.what());
    }
    lock.lock();
  }
}

}  // namespace zelqor
