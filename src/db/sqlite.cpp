/*
 * Implements the SQLite wrapper on the C API. Connection owns one sqlite3 handle. prepare hands
 * out Statements, each owning one sqlite3_stmt and keeping the raw handle for error text.
 * begin_transaction returns a Transaction holding a pointer back to its Connection, which its
 * destructor and commit call through, so a Transaction must not outlive its Connection. Failures
 * become AppError::database through error_of or the connection's message, and every typed read
 * first passes check_column, which refuses any storage type but the one asked for.
 */
#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <limits>

namespace zelqor::db {
namespace {

AppError error_of(sqlite3* db, int code) {
  // The connection's last error may belong to another call, so its detailed message is used only
  // when its code matches; a null handle falls back to the generic text for the code.
  if (db != nullptr && sqlite3_errcode(db) == code) return AppError::database(sqlite3_errmsg(db));
  return AppError::database(sqlite3_errstr(code));
}

// SQLITE_NULL and any unrecognised code map to Null.
StorageType storage_type_of(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_INTEGER: return StorageType::Integer;
    case SQLITE_FLOAT: return StorageType::Real;
    case SQLITE_TEXT: return StorageType::Text;
    case SQLITE_BLOB: return StorageType::Blob;
    default: return StorageType::Null;
  }
}


}  // namespace

std::string_view storage_type_name(StorageType type) {
  switch (type) {
    case StorageType::Integer: return "Integer";
    case StorageType::Real: return "Real";
    case StorageType::Text: return "Text";
    case StorageType::Blob: return "Blob";
    case StorageType::Null: return "Null";
  }
  // Reached only for a value outside the enumerators.
  return "Null";
}

// ---- Connection

Result<Connection> Connection::open(const std::filesystem::path& path) { return open_file(path.c_str()); }

Result<Connection> Connection::open_in_memory() { return open_file(":memory:"); }

Result<Connection> Connection::open_file(const char* filename) {
  sqlite3* db = nullptr;
  // NOMUTEX selects multi-thread mode: SQLite does not serialise calls on this connection, so it
  // must not be used from two threads at once.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(filename, &db, flags, nullptr);
  if (code != SQLITE_OK) {
    AppError error = error_of(db, code);
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle still has to be
    // closed.
    sqlite3_close_v2(db);
    return error;
  }
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The handle this object already owns is closed before the other's is taken over.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

// With several statements in sql, those before a failing one have already taken effect.
Status<> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminated string.
  const std::string text(sql);
  char* message = nullptr;
  const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    AppError error = AppError::database(message != nullptr ? message : sqlite3_errstr(code));
    // The message from sqlite3_exec is allocated by SQLite and must be released with sqlite3_free.
    sqlite3_free(message);
    return error;
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  // The length is passed to SQLite as an int, so a longer text is refused rather than truncated.
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return AppError::database("statement too long");
  }
  sqlite3_stmt* stmt = nullptr;
  const int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (code != SQLITE_OK) return error_of(db_, code);
  // Text that holds only whitespace or comments prepares without error but yields no statement;
  // refusing it means every Statement holds a real handle.
  if (stmt == nullptr) return AppError::database("statement is empty");
  return Statement(stmt, db_);
}

Result<Transaction> Connection::begin_transaction() {
  // IMMEDIATE takes the write lock at BEGIN, so contention with another writer surfaces here,
  // after the busy timeout, rather than at the first write.
  ZQ_TRY_STATUS(execute_batch("BEGIN IMMEDIATE"));
  return Transaction(this);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection; execute
// reads it right after running its statement.
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

// A value of zero or less turns SQLite's busy handler off, so a locked database fails at once.
Status<> Connection::set_busy_timeout(int milliseconds) {
  const int code = sqlite3_busy_timeout(db_, milliseconds);
  if (code != SQLITE_OK) return error_of(db_, code);
  return {};
}

void Connection::release_cache_memory() { (void)sqlite3_db_release_memory(db_); }

std::int64_t Connection::cache_bytes() const {
  int current = 0;
  int highest = 0;
  // Only the current byte count is used; a failed status call reports 0.
  if (sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) != SQLITE_OK) return 0;
  return current;
}

AppError Connection::last_error() const { return AppError::database(sqlite3_errmsg(db_)); }

// ---- Statement

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // sqlite3_finalize on a null handle is a harmless no-op, so a moved-from Statement needs no
    // check.
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

AppError Statement::last_error() const { return AppError::database(sqlite3_errmsg(db_)); }

Status<> Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return last_error();
  return {};
}

Status<> Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return last_error();
  return {};
}

Status<> Statement::bind(int index, std::string_view value) {
  // A default-constructed view has no data pointer, which SQLite would bind as NULL.
  const char* data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may end before the
  // statement steps.
  if (sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    return last_error();
  }
  return {};
}

Status<> Statement::bind(int index, const Blob& value) {
  if (sqlite3_bind_blob64(stmt_, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
    return last_error();
  }
  return {};
}

Status<> Statement::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return last_error();
  return {};
}

Result<bool> Statement::step() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // Any other code, BUSY included, is returned as an error, and the statement is left unreset.
  return error_of(db_, code);
}

Status<> Statement::run() {
  // Rows the statement returns are stepped past and discarded.
  while (ZQ_TRY(step())) {
  }
  return {};
}

// sqlite3_reset reports the error of a failed last step, so a reset after a failure returns that
// failure again.
Status<> Statement::reset() {
  const int code = sqlite3_reset(stmt_);
  if (code != SQLITE_OK) return error_of(db_, code);
  return {};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? name : "";
}

StorageType Statement::column_type(int index) const { return storage_type_of(sqlite3_column_type(stmt_, index)); }

Status<> Statement::check_column(int index, StorageType wanted) const {
  // The index is checked first, because SQLite leaves column type lookups on an out-of-range index
  // undefined.
  if (index < 0 || index >= column_count()) {
    return AppError::database("Invalid column index: " + std::to_string(index));
  }
  const StorageType found = column_type(index);
  if (found == wanted) return {};
  std::string message = "Invalid column type ";
  message += storage_type_name(found);
  // Example: reading column 2, named depth, that holds an INTEGER as text gives "Invalid column
  // type Integer at index: 2, name: depth, expected Text".
  message += " at index: " + std::to_string(index) + ", name: " + column_name(index) + ", expected ";
  message += storage_type_name(wanted);
  return AppError::database(std::move(message));
}

Result<std::int64_t> Statement::read_int64(int index) const {
  ZQ_TRY_STATUS(check_column(index, StorageType::Integer));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::optional<std::int64_t>> Statement::read_optional_int64(int index) const {
  // Only a NULL in a valid column yields an empty optional; an out-of-range index falls through to
  // read_int64, which reports it.
  if (index >= 0 && index < column_count() && column_type(index) == StorageType::Null) {
    return std::optional<std::int64_t>();
  }
  return std::optional<std::int64_t>(ZQ_TRY(read_int64(index)));
}

Result<double> Statement::read_double(int index) const {
  ZQ_TRY_STATUS(check_column(index, StorageType::Real));
  return sqlite3_column_double(stmt_, index);
}

Result<std::optional<double>> Statement::read_optional_double(int index) const {
  if (index >= 0 && index < column_count() && column_type(index) == StorageType::Null) {
    return std::optional<double>();
  }
  return std::optional<double>(ZQ_TRY(read_double(index)));
}

Result<std::string> Statement::read_text(int index) const { return std::string(ZQ_TRY(read_text_view(index))); }

Result<std::string_view> Statement::read_text_view(int index) const {
  ZQ_TRY_STATUS(check_column(index, StorageType::Text));
  // The text is fetched before its byte count, so the size measures the text form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  if (text == nullptr) return std::string_view();
  return std::string_view(text, static_cast<std::size_t>(size));
}

Result<std::optional<std::string>> Statement::read_optional_text(int index) const {
  if (index >= 0 && index < column_count() && column_type(index) == StorageType::Null) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(ZQ_TRY(read_text(index)));
}

Result<Blob> Statement::read_blob(int index) const {
  ZQ_TRY_STATUS(check_column(index, StorageType::Blob));
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  Blob blob;
  // SQLite returns a null pointer for a zero-length blob, which gives an empty Blob.
  if (bytes != nullptr) blob.bytes.assign(bytes, bytes + size);
  return blob;
}

Result<bool> Statement::read_bool(int index) const {
  const std::int64_t value = ZQ_TRY(read_int64(index));
  // Example: a stored 2 is an error rather than true.
  if (value != 0 && value != 1) {
    return AppError::database("Invalid boolean value " + std::to_string(value) + " at index: " + std::to_string(index) +
                              ", name: " + column_name(index));
  }
  return value == 1;
}

// ---- Transaction

Transaction::~Transaction() {
  if (connection_ != nullptr) {
    // A failed rollback leaves SQLite to roll back when the connection closes; nothing to report.
    (void)connection_->execute_batch("ROLLBACK");
  }
}

Status<> Transaction::commit() {
  if (connection_ == nullptr) return AppError::database("transaction already finished");
  // The pointer is cleared before COMMIT, so the destructor never issues a second ROLLBACK,
  // whatever COMMIT returns.
  Connection* connection = std::exchange(connection_, nullptr);
  const Status<> status = connection->execute_batch("COMMIT");
  // A COMMIT that fails, for instance on a busy database, can leave the transaction open, and the
  // guard no longer will roll it back, so this does.
  if (!status.ok()) (void)connection->execute_batch("ROLLBACK");
  return status;
}

}  // namespace zelqor::db
