#pragma once

// Additive migrations: a column check before each ALTER, run at every start. There is no schema
// version; a workspace written by an older build gains the missing columns with their defaults.

#include <array>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::db {

struct ColumnMigration {
  std::string_view table;
  std::string_view column;
  std::string_view definition;
};

extern const std::array<ColumnMigration, 19> kColumnMigrations;

// Adds `column` with `definition` to `table` unless a column of that exact name exists. Table,
// column and definition are spliced into the SQL: they must be constants of this program.
Status<> ensure_column(Connection& connection, std::string_view table, std::string_view column,
                       std::string_view definition);

// ensure_column for every row of kColumnMigrations, in order; stops at the first error.
Status<> run_migrations(Connection& connection);

}  // namespace zelqor::db
