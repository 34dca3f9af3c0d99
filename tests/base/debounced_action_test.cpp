/*
 * Tests DebouncedAction, which runs its callback once a quiet time has passed after the latest
 * request. A request made after a run schedules another run, and a burst of requests collapses
 * into one run. Destroying the object drops a pending run without waiting out the quiet time. An
 * exception thrown by the callback does not stop later runs. Results are polled through
 * test_support::eventually instead of sleeping for a fixed time.
 */
#include "base/debounced_action.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/bounded_wait.hpp"

namespace zelqor {
namespace {

using std::chrono::milliseconds;

TEST(DebouncedAction, RunsOnceAfterEachQuietTimeThatFollowsARequest) {
  std::atomic<int> runs{0};
  DebouncedAction action(milliseconds(20), [&runs] { ++runs; });
  action.request();
  ASSERT_TRUE(test_support::eventually([&runs] { return runs.load() == 1; }));
  action.request();
  ASSERT_TRUE(test_support::eventually([&runs] { return runs.load() == 2; }));
}

TEST(DebouncedAction, ABurstOfRequestsLeadsToOneRun) {
  // Back-to-back requests, far closer together than the quiet time even on a busy machine.
  constexpr milliseconds kQuiet{1500};
  std::atomic<int> runs{0};
  DebouncedAction action(kQuiet, [&runs] { ++runs; });
  for (int i = 0; i < 100; ++i) action.request();
  ASSERT_TRUE(test_support::eventually([&runs] { return runs.load() >= 1; }));
  // A second run could only follow another quiet time.
  std::this_thread::sleep_for(kQuiet * 2);
  EXPECT_EQ(runs.load(), 1);
}

TEST(DebouncedAction, EndingDropsAWaitingRunAtOnce) {
  std::atomic<int> runs{0};
  const auto started = std::chrono::steady_clock::now();
  {
    DebouncedAction action(std::chrono::hours(1), [&runs] { ++runs; });
    action.request();
  }
  EXPECT_EQ(runs.load(), 0);
  // With an hour-long quiet time, a destructor that waited for the run would take an hour, so
  // finishing under kStuckAfter shows the wait was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, test_support::kStuckAfter);
}

TEST(DebouncedAction, AFailingActionDoesNotStopLaterRuns) {
  std::atomic<int> runs{0};
  DebouncedAction action(milliseconds(10), [&runs] {
    ++runs;
    throw std::runtime_error("cannot release");
  });
  action.request();
  ASSERT_TRUE(test_support::eventually([&runs] { return runs.load() == 1; }));
  action.request();
  EXPECT_TRUE(test_support::eventually([&runs] { return runs.load() == 2; }));
}

}  // namespace
}  // namespace zelqor
