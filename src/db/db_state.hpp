#pragma once

// DbState: the process's single workspace connection behind one exclusive lock. Every read and
// every write of the process goes through it in the order the callers asked (a FIFO lock), so
// that long work done in short turns (a site audit's save) keeps nobody waiting for more than a
// turn. A guard that is destroyed while an exception unwinds marks the state poisoned for the rest
// of the process, and every later lock() fails with Database "lock poisoned": a half-done lock
// span may have left the connection mid-transaction, so nobody should build on it.

#include <atomic>
#include <exception>
#include <mutex>

#include "base/fair_mutex.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::db {

class DbState;

// Holds the lock for one short run of statements or one transaction. Release it before anything
// that waits (a network call, a sleep, a join).
class DbGuard {
 public:
  DbGuard(DbGuard&& other) noexcept;
  DbGuard& operator=(DbGuard&&) = delete;
  DbGuard(const DbGuard&) = delete;
  DbGuard& operator=(const DbGuard&) = delete;
  ~DbGuard();

  Connection& connection() { return *connection_; }
  Connection* operator->() { return connection_; }
  Connection& operator*() { return *connection_; }

 private:
  friend class DbState;
  DbGuard(std::unique_lock<FairMutex> lock, Connection* connection, std::atomic<bool>* poisoned);

  std::unique_lock<FairMutex> lock_;
  Connection* connection_;
  std::atomic<bool>* poisoned_;
  int exceptions_at_entry_;
};

class DbState {
 public:
  explicit DbState(Connection connection) : connection_(std::move(connection)) {}
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Waits for the lock; fails with Database "lock poisoned" once a holder has failed abnormally.
  Result<DbGuard> lock();
  [[nodiscard]] bool is_poisoned() const { return poisoned_.load(); }

 private:
  FairMutex mutex_;
  std::atomic<bool> poisoned_{false};
  Connection connection_;
};

}  // namespace zelqor::db
