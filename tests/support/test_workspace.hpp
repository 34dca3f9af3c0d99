#pragma once

// A private in-memory workspace database with the full schema and migrations, for tests of code
// that takes DbState. The test executable links zelqor_db.

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db_state.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"

namespace zelqor::test_support {

inline std::unique_ptr<db::DbState> make_test_workspace() {
  auto connection = db::Connection::open_in_memory();
  if (!connection.ok() || !connection->execute_batch("PRAGMA foreign_keys = ON").ok() ||
      !db::create_schema(*connection).ok() || !db::run_migrations(*connection).ok()) {
    std::abort();
  }
  return std::make_unique<db::DbState>(std::move(connection).value());
}

// Runs one statement with ?N binds under the lock; true when it succeeded.
template <typename... Args>
bool run_sql(db::DbState& state, std::string_view sql, Args&&... args) {
  auto guard = state.lock();
  if (!guard.ok()) return false;
  return (*guard)->execute(sql, std::forward<Args>(args)...).ok();
}

// Every row of a query, each cell as text: integers in decimal, NULL as "NULL". Aborts on a
// statement error, which in a test means the test itself is wrong.
inline std::vector<std::vector<std::string>> query_cells(db::DbState& state, std::string_view sql) {
  auto guard = state.lock();
  if (!guard.ok()) std::abort();
  auto statement = (*guard)->prepare(sql);
  if (!statement.ok()) std::abort();
  std::vector<std::vector<std::string>> rows;
  while (statement->step().value_or(false)) {
    std::vector<std::string> row;
    for (int i = 0; i < statement->column_count(); ++i) {
      switch (statement->column_type(i)) {
        case db::StorageType::Null: row.emplace_back("NULL"); break;
        case db::StorageType::Integer: row.push_back(std::to_string(statement->read_int64(i).value_or(0))); break;
        case db::StorageType::Real: row.push_back(std::to_string(statement->read_double(i).value_or(0))); break;
        default: row.push_back(statement->read_text(i).value_or("<blob>")); break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The single cell of a one-row, one-column query.
inline std::string query_cell(db::DbState& state, std::string_view sql) {
  const auto rows = query_cells(state, sql);
  if (rows.size() != 1 || rows[0].size() != 1) return "<not one cell>";
  return rows[0][0];
}

}  // namespace zelqor::test_support
