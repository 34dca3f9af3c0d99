#pragma once

// The runtime that runs command tasks. It never starves: when every worker is busy (a command may
// wait a long time, as a sign-in does), the next task gets a new worker instead of a place in a
// queue. Workers stay for later tasks, so the pool ends at the peak number of calls in flight.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/background_tasks.hpp"

namespace zelqor::app {

class TaskRuntime {
 public:
  // `stop` is what shutdown() requests; the owner may share it with other work that must end at
  // the same moment (the application's own stop).
  explicit TaskRuntime(std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>());
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  ~TaskRuntime();  // shutdown()

  // Runs `job` on an idle worker or a new one. Throws std::runtime_error after shutdown().
  void spawn(std::function<void()> job);
  // Requests the stop given at construction, so that a command that waits long (a sign-in waiting
  // for its browser) stops waiting, runs what is queued, then joins every worker.
  void shutdown();

  [[nodiscard]] std::size_t worker_count() const;
  // Workers waiting for a job that none has been given yet.
  [[nodiscard]] std::size_t idle_worker_count() const;

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable job_ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t available_ = 0;  // idle workers minus queued jobs
  bool stopping_ = false;
  std::shared_ptr<StopSignal> stop_;
};

}  // namespace zelqor::app
