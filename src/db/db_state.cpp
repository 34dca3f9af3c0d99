/*
 * Each guard records how many exceptions were in flight when the lock was taken, so its destructor
 * can tell unwinding from normal release and poison the shared flag.
 */
#include "db/db_state.hpp"

namespace zelqor::db {

DbGuard::DbGuard(std::unique_lock<FairMutex> lock, Connection* connection, std::atomic<bool>* poisoned)
    : lock_(std::move(lock)),
      connection_(connection),
      poisoned_(poisoned),
      exceptions_at_entry_(std::uncaught_exceptions()) {}

// The moved-from guard no longer owns its lock, so only the new holder can poison.
DbGuard::DbGuard(DbGuard&& other) noexcept
    : lock_(std::move(other.lock_)),
      connection_(other.connection_),
      poisoned_(other.poisoned_),
      exceptions_at_entry_(other.exceptions_at_entry_) {}

DbGuard::~DbGuard() {
  // More exceptions in flight than when the lock was taken: this holder is unwinding.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) poisoned_->store(true);
}

Result<DbGuard> DbState::lock() {
  std::unique_lock<FairMutex> lock(mutex_);
  // Checked after the lock is acquired, so a caller already waiting when poisoning happens also
  // fails.
  if (poisoned_.load()) return AppError::database("lock poisoned");
  return DbGuard(std::move(lock), &connection_, &poisoned_);
}

}  // namespace zelqor::db
