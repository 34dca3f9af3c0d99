#pragma once

// A small RAII wrapper over SQLite: one Connection, Statements with ?N binds, strict typed column
// reads and transaction guards. Every failure becomes AppError::database carrying SQLite's own
// message. A column read never converts between storage types: an INTEGER read as text, or a NULL
// read as a required value, is an error.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace zelqor::db {

class Statement;
class Transaction;

// A blob to bind or read; a distinct type so that bytes never bind as text.
struct Blob {
  std::vector<std::uint8_t> bytes;
};

// Storage class of a column value, as SQLite reports it.
enum class StorageType { Integer, Real, Text, Blob, Null };
std::string_view storage_type_name(StorageType type);

class Connection {
 public:
  // Opens (creating when missing) the database file for reading and writing.
  static Result<Connection> open(const std::filesystem::path& path);
  // A private in-memory database; for tests and scratch work.
  static Result<Connection> open_in_memory();

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements without parameters or results (pragma batches, schema).
  Status<> execute_batch(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  // Prepares, binds the arguments to ?1, ?2, ... and runs the statement to completion.
  // Returns the number of changed rows.
  template <typename... Args>
  Result<std::int64_t> execute(std::string_view sql, Args&&... args);
  // Prepares and binds a statement whose rows the caller then reads with step().
  template <typename... Args>
  Result<Statement> query(std::string_view sql, Args&&... args);

  // BEGIN IMMEDIATE: the returned guard rolls back unless committed.
  Result<Transaction> begin_transaction();

  [[nodiscard]] std::int64_t last_insert_rowid() const;
  [[nodiscard]] std::int64_t changes() const;
  Status<> set_busy_timeout(int milliseconds);
  // Frees the page cache's pages that no statement is using; later reads load them again.
  void release_cache_memory();
  // Bytes the connection's page cache holds now.
  [[nodiscard]] std::int64_t cache_bytes() const;

  // SQLite's message for the last failure on this connection.
  [[nodiscard]] AppError last_error() const;
  [[nodiscard]] sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  static Result<Connection> open_file(const char* filename);
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds ?index (1-based).
  Status<> bind(int index, std::int64_t value);
  // Any other integer type; an unsigned value beyond the signed 64-bit range is refused.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>)
  Status<> bind(int index, T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (value > static_cast<T>(INT64_MAX)) return AppError::database("integer too large to store");
    }
    return bind(index, static_cast<std::int64_t>(value));
  }
  Status<> bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Status<> bind(int index, double value);
  Status<> bind(int index, std::string_view value);
  Status<> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Status<> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Status<> bind(int index, const Blob& value);
  Status<> bind(int index, std::nullopt_t);
  template <typename T>
  Status<> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }
  // Binds the arguments to ?1, ?2, ... in order.
  template <typename... Args>
  Status<> bind_all(Args&&... args) {
    int index = 0;
    Status<> status;
    ((status.ok() ? (status = bind(++index, std::forward<Args>(args)), 0) : 0), ...);
    return status;
  }

  // Advances to the next row: true when a row is available, false when the statement is done.
  Result<bool> step();
  // Steps until done; for statements without result rows.
  Status<> run();
  // Makes the statement ready to run again; bindings are kept.
  Status<> reset();

  [[nodiscard]] int column_count() const;
  [[nodiscard]] std::string column_name(int index) const;
  [[nodiscard]] StorageType column_type(int index) const;

  // Strict reads of the current row (0-based column index).
  Result<std::int64_t> read_int64(int index) const;
  Result<std::optional<std::int64_t>> read_optional_int64(int index) const;
  Result<double> read_double(int index) const;
  Result<std::optional<double>> read_optional_double(int index) const;
  Result<std::string> read_text(int index) const;
  Result<std::optional<std::string>> read_optional_text(int index) const;
  // The same text without a copy, valid until the statement steps, resets or is destroyed.
  Result<std::string_view> read_text_view(int index) const;
  Result<Blob> read_blob(int index) const;
  Result<bool> read_bool(int index) const;  // an INTEGER that is 0 or 1

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  Status<> check_column(int index, StorageType wanted) const;
  [[nodiscard]] AppError last_error() const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Rolls back on destruction unless commit() succeeded.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Status<> commit();

 private:
  friend class Connection;
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_;
};

template <typename... Args>
Result<std::int64_t> Connection::execute(std::string_view sql, Args&&... args) {
  Statement statement = ZQ_TRY(prepare(sql));
  ZQ_TRY_STATUS(statement.bind_all(std::forward<Args>(args)...));
  ZQ_TRY_STATUS(statement.run());
  return changes();
}

template <typename... Args>
Result<Statement> Connection::query(std::string_view sql, Args&&... args) {
  Statement statement = ZQ_TRY(prepare(sql));
  ZQ_TRY_STATUS(statement.bind_all(std::forward<Args>(args)...));
  return statement;
}

}  // namespace zelqor::db
