/*
 * Checks that a session set through session_locked() while the lock's guard is held is what
 * current_session() later returns.
 */
#include "auth/auth_state.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelqor::auth
