/*
 * Tests BackgroundTasks, which runs named tasks that each receive a StopSignal, and StopSignal on
 * its own. stop_and_join wakes sleeping tasks and waits for them, after which spawn refuses new
 * tasks. sleep_for returns true when its full time passes and false when a stop cuts it short.
 */
#include "base/background_tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <stop_token>

#include "support/bounded_wait.hpp"

namespace zelqor {
namespace {

TEST(BackgroundTasks, StopWakesSleepingTasksAndJoinsThem) {
  std::atomic<int> woken_by_stop{0};
  // The latch ensures both tasks are running before the stop is sent.
  std::latch started(2);
  {
    BackgroundTasks tasks;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(tasks.spawn("sleeper", [&](const StopSignal& stop) {
        started.count_down();
        // An hour: only the stop can end this within the test.
        if (!stop.sleep_for(std::chrono::hours(1))) ++woken_by_stop;
      }));
    }
    ASSERT_TRUE(test_support::opens_within(started));
    EXPECT_EQ(tasks.running(), 2u);
    tasks.stop_and_join();
    EXPECT_EQ(woken_by_stop.load(), 2);
    // Once stopped, spawn returns false rather than starting a task.
    EXPECT_FALSE(tasks.spawn("late", [](const StopSignal&) {}));
  }
}

TEST(BackgroundTasks, AnEscapingExceptionEndsOnlyThatTask) {
  BackgroundTasks tasks;
  std::atomic<bool> other_ran{false};
  // The exception must not end the process or keep the other task from running.
  ASSERT_TRUE(tasks.spawn("thrower", [](const StopSignal&) { throw std::runtime_error("bug"); }));
  ASSERT_TRUE(tasks.spawn("other", [&](const StopSignal&) { other_ran = true; }));
  tasks.stop_and_join();
  EXPECT_TRUE(other_ran.load());
}

TEST(StopSignal, ItsStandardTokenSeesTheStop) {
  StopSignal signal;
  const std::stop_token token = signal.token();
  bool called_back = false;
  // The callback fires on request_stop, which shows the standard token is tied to this signal.
  const std::stop_callback callback(token, [&called_back] { called_back = true; });
  EXPECT_FALSE(token.stop_requested());
  signal.request_stop();
  EXPECT_TRUE(token.stop_requested());
  EXPECT_TRUE(called_back);
}

TEST(StopSignal, SleepRunsItsCourseWithoutAStop) {
  StopSignal signal;
  EXPECT_TRUE(signal.sleep_for(std::chrono::milliseconds(1)));
  signal.request_stop();
  EXPECT_TRUE(signal.stop_requested());
  // After a stop, even an hour's sleep returns false at once.
  EXPECT_FALSE(signal.sleep_for(std::chrono::hours(1)));
}

}  // namespace
}  // namespace zelqor
