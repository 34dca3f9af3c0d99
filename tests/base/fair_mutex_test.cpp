// The lock every long piece of work shares in turns: the one who asked first goes first.

#include "base/fair_mutex.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace zelqor {
namespace {

TEST(FairMutex, WaitersAreAdmittedInArrivalOrder) {
  FairMutex mutex;
  std::vector<int> order;
  mutex.lock();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      std::lock_guard guard(mutex);
      order.push_back(i);
    });
    // The next waiter starts only once this one holds its ticket.
    while (mutex.queued() != static_cast<std::uint64_t>(i) + 2) std::this_thread::yield();
  }
  mutex.unlock();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace zelqor
