#include "app/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>

namespace zelqor::app {
namespace {

TEST(TaskRuntime, AWaitingTaskNeverStarvesTheOthers) {
  TaskRuntime runtime;
  std::latch release_waiters(1);
  std::latch all_waiting(3);
  for (int i = 0; i < 3; ++i) {
    runtime.spawn([&] {
      all_waiting.count_down();
      release_waiters.wait();
    });
  }
  all_waiting.wait();
  // Every worker so far is blocked; a new task must still run.
  std::promise<void> ran;
  runtime.spawn([&] { ran.set_value(); });
  ran.get_future().wait();
  EXPECT_EQ(runtime.worker_count(), 4u);
  release_waiters.count_down();
}

TEST(TaskRuntime, IdleWorkersAreReused) {
  TaskRuntime runtime;
  for (int i = 0; i < 20; ++i) {
    std::promise<void> done;
    runtime.spawn([&] { done.set_value(); });
    done.get_future().wait();
  }
  // Sequential tasks need few workers; a worker may still be between tasks when the next arrives.
  EXPECT_LE(runtime.worker_count(), 2u);
}

TEST(TaskRuntime, ShutdownRunsWhatIsQueuedAndRefusesMore) {
  std::atomic<int> ran{0};
  TaskRuntime runtime;
  for (int i = 0; i < 10; ++i) runtime.spawn([&] { ++ran; });
  runtime.spawn([] { throw std::runtime_error("escaped"); });  // logged, does not end the worker
  runtime.shutdown();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_THROW(runtime.spawn([] {}), std::runtime_error);
}

}  // namespace
}  // namespace zelqor::app
