/*
 * Tests DbState, which hands out its Connection through a lock guard. The lock is released when
 * the guard leaves scope. An exception escaping while the guard is held poisons the state: every
 * later lock fails with a Database error "lock poisoned". An error result returned from database
 * work does not poison, and neither does a lock taken and released during unwinding from an
 * unrelated exception.
 */
#include "db/db_state.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace zelqor::db {
namespace {

// Moves a fresh in-memory connection into the state.
DbState memory_state() { return DbState(std::move(Connection::open_in_memory()).value()); }

TEST(DbState, LockGivesTheConnectionAndReleasesOnScopeExit) {
  DbState state = memory_state();
  {
    auto guard = state.lock();
    ASSERT_TRUE(guard.ok());
    EXPECT_TRUE((*guard)->execute_batch("CREATE TABLE t (v INTEGER)").ok());
  }
  // Another thread can take it once released.
  bool other_ok = false;
  // A second thread can take the lock only because the guard above was destroyed at its closing
  // brace.
  std::thread other([&] { other_ok = state.lock().ok(); });
  other.join();
  EXPECT_TRUE(other_ok);
}

TEST(DbState, AnExceptionWhileHeldPoisonsEveryLaterLock) {
  DbState state = memory_state();
  try {
    auto guard = state.lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("fault in the middle of database work");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state.is_poisoned());
  // Two attempts show that the poisoning persists rather than clearing after one refusal.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto again = state.lock();
    ASSERT_FALSE(again.ok());
    // The error serialises with a message and a "Database" type, and displays with the "Database
    // error: " prefix.
    EXPECT_EQ(again.error().to_json().dump(), R"({"message":"lock poisoned","type":"Database"})");
    EXPECT_EQ(again.error().display_text(), "Database error: lock poisoned");
  }
}

TEST(DbState, AnErrorValueDoesNotPoison) {
  DbState state = memory_state();
  {
    auto guard = state.lock();
    ASSERT_TRUE(guard.ok());
    EXPECT_FALSE((*guard)->execute_batch("not sql").ok());
  }
  EXPECT_TRUE(state.lock().ok());
}

TEST(DbState, TakingTheLockDuringUnwindingFromAnotherErrorDoesNotPoison) {
  DbState state = memory_state();
  struct LocksInDestructor {
    DbState* state;
    // This destructor runs while the exception thrown below is unwinding the stack. The guard it
    // creates is taken and released during unwinding, not held when the throw happened.
    ~LocksInDestructor() { (void)state->lock(); }
  };
  try {
    LocksInDestructor cleanup{&state};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(state.is_poisoned());
}

}  // namespace
}  // namespace zelqor::db
