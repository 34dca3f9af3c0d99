#pragma once

// The workspace schema: fourteen tables, then eight indexes, each statement IF NOT EXISTS so that
// running them on an existing workspace leaves it alone.

#include <array>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::db {

extern const std::array<std::string_view, 14> kTableStatements;
extern const std::array<std::string_view, 8> kIndexStatements;

// Write-ahead logging and enforced foreign keys, run right after opening.
inline constexpr std::string_view kConnectionPragmas = "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;";

// Runs every table statement, then every index statement, each on its own; stops at the first error.
Status<> create_schema(Connection& connection);

}  // namespace zelqor::db
