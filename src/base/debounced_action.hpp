#pragma once

// DebouncedAction: runs an action on a thread of its own once `quiet` has passed since the last
// request, so that a burst of requests leads to one run after the burst rather than one per request.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zelqor {

class DebouncedAction {
 public:
  using Clock = std::chrono::steady_clock;

  DebouncedAction(std::chrono::milliseconds quiet, std::function<void()> action);
  DebouncedAction(const DebouncedAction&) = delete;
  DebouncedAction& operator=(const DebouncedAction&) = delete;
  // Ends the thread; an action still waiting for its quiet time is dropped, one running is awaited.
  ~DebouncedAction();

  // (Re)starts the quiet time after which the action runs. Never blocks on the action.
  void request();

 private:
  void wait_and_run(const std::stop_token& stop);

  const std::chrono::milliseconds quiet_;
  const std::function<void()> action_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::optional<Clock::time_point> due_;  // none while nothing is requested
  std::jthread thread_;                   // last: started once everything it uses is made
};

}  // namespace zelqor
