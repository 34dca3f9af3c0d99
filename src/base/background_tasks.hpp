#pragma once

// Long-running work (audits, discoveries, the sign-in callback listener) runs on threads owned by
// one BackgroundTasks, which the application context holds. Each task gets a StopSignal: it checks
// it between steps and sleeps through it, so that stop_and_join() ends every task promptly, before
// the database closes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace zelqor {

// Shared by the owner and its tasks; wakes every sleeper once stop is requested.
class StopSignal {
 public:
  [[nodiscard]] bool stop_requested() const;
  // Sleeps for `duration` or until stop is requested. Returns false when woken by the stop.
  bool sleep_for(std::chrono::milliseconds duration) const;
  void request_stop();
  // The same stop as a standard token, for calls that take one (an HTTP transfer aborts on it).
  [[nodiscard]] std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  bool stopped_ = false;
};

class BackgroundTasks {
 public:
  using Task = std::function<void(const StopSignal&)>;

  // `signal` is the stop its tasks are given; the owner may share it with other work that must
  // end at the same moment (the application's own stop).
  explicit BackgroundTasks(std::shared_ptr<StopSignal> signal = std::make_shared<StopSignal>());
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  ~BackgroundTasks();  // stop_and_join()

  // Starts `task` on a thread of its own. An exception that escapes the task is caught and logged
  // under `name`: a task records its own failures before that. Returns false once stopping.
  bool spawn(std::string name, Task task);

  // Asks every task to stop and waits for all of them. Later spawns are refused.
  void stop_and_join();

  [[nodiscard]] const StopSignal& stop_signal() const { return *signal_; }
  // Tasks started and not yet finished.
  [[nodiscard]] std::size_t running() const;

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  // Takes the entries of finished tasks out of the list, for joining without the lock.
  std::list<Entry> take_finished_locked();

  std::shared_ptr<StopSignal> signal_;
  mutable std::mutex mutex_;
  std::condition_variable spawned_;
  std::list<Entry> entries_;
  // Spawns that have passed the stopping check and are making their thread outside the lock;
  // stop_and_join waits for them, so that no thread escapes its join.
  std::size_t spawning_ = 0;
  bool stopping_ = false;
};

}  // namespace zelqor
