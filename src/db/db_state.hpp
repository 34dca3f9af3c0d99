#pragma once

// DbState: the process's single workspace connection behind one exclusive lock. A guard that is
// destroyed while an exception unwinds marks the state poisoned for the rest of the process, and
// every later lock() fails with Database "lock poisoned": a half-done lock span may have left the
// connection mid-transaction, so nobody should build on it.

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>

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
  DbGuard(std::unique_lock<std::mutex> lock, Connection* connection, std::atomic<bool>* poisoned);

  std::unique_lock<std::mutex> lock_;
  Connection* connection_;
  std::atomic<bool>* poisoned_;
  int exceptions_at_entry_;
};

class DbState {
 public:
  explicit DbState(Connection connection) : file_(connection.file_path()), connection_(std::move(connection)) {}
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Waits for the lock; fails with Database "lock poisoned" once a holder has failed abnormally.
  Result<DbGuard> lock();
  [[nodiscard]] bool is_poisoned() const { return poisoned_.load(); }

  // A connection of its own to the same workspace file, for one large write (a site audit's final
  // transaction) that takes no lock of this state: in WAL mode the commands reading through the
  // shared connection keep seeing the last commit and are not kept waiting while it runs, and the
  // write stays one transaction. Writers on the shared connection wait for its commit (the busy
  // time-out). None for a workspace in memory, which no second connection can reach.
  [[nodiscard]] Result<std::optional<Connection>> open_writer() const;

 private:
  std::optional<std::filesystem::path> file_;  // set once, read without the lock
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  Connection connection_;
};

}  // namespace zelqor::db
