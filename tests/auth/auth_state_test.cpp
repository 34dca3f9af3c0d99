#include "auth/auth_state.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zelqor::auth {
namespace {

TEST(AuthState, CurrentSessionCopiesWhatTheLockHolderSet) {
  AuthState state;
  {
    auto guard = state.lock();
    state.session_locked() = StoredSession{"user-1"};
  }
  const auto session = state.current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->sub, "user-1");
}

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
}  // namespace zelqor::auth
