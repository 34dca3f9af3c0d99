#include "app/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>

#include "support/bounded_wait.hpp"

namespace zelqor::app {
namespace {

using test_support::eventually;
using test_support::opens_within;
using test_support::ready_within;

TEST(TaskRuntime, AWaitingTaskNeverStarvesTheOthers) {
  TaskRuntime runtime;
  std::latch release_waiters(1);
  std::latch all_waiting(3);
  for (int i = 0; i < 3; ++i) {
    runtime.spawn([&] {
      all_waiting.count_down();
      opens_within(release_waiters);
    });
  }
  ASSERT_TRUE(opens_within(all_waiting));
  // Every worker so far is blocked; a new task must still run.
  std::promise<void> ran;
  runtime.spawn([&] { ran.set_value(); });
  const bool ran_meanwhile = ready_within(ran.get_future());
  release_waiters.count_down();
  EXPECT_TRUE(ran_meanwhile);
  EXPECT_EQ(runtime.worker_count(), 4u);
}

TEST(TaskRuntime, IdleWorkersAreReused) {
  TaskRuntime runtime;
  for (int i = 0; i < 20; ++i) {
    std::promise<void> done;
    runtime.spawn([&] { done.set_value(); });
    ASSERT_TRUE(ready_within(done.get_future()));
    // The task's worker counts itself idle only after the task has returned: the next one is sent
    // once it has, however the machine schedules the worker's thread.
    ASSERT_TRUE(eventually([&] { return runtime.idle_worker_count() == runtime.worker_count(); }));
  }
  // Sequential tasks need few workers.
  EXPECT_LE(runtime.worker_count(), 2u);
}

TEST(TaskRuntime, ShutdownRunsWhatIsQueuedAndRefusesMore) {
  std::atomic<int> ran{0};
  TaskRuntime runtime;
  runtime.spawn([] { throw std::runtime_error("escaped"); });  // logged, does not end the worker
  for (int i = 0; i < 10; ++i) runtime.spawn([&] { ++ran; });
  runtime.shutdown();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_THROW(runtime.spawn([] {}), std::runtime_error);
}

}  // namespace
}  // namespace zelqor::app
