#pragma once

// Opening the workspace database: the file in the data directory, its pragmas, schema,
// migrations and the recovery of interrupted work. Every step is idempotent, so a start that
// fails half-way can simply be repeated.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::db {

inline constexpr std::string_view kWorkspaceFileName = "zelq_audit.db";
// Waits for a lock held by another connection (an inspection tool, say) instead of failing at once.
inline constexpr int kBusyTimeoutMs = 5000;
// Read speed only; nothing stored depends on it. A run at the page budget holds megabytes of
// findings, more than SQLite's default 2 MB page cache, so every command would read its pages again
// from the file; a 32 MiB cache keeps them. The cache fills only as pages are read. (The file is
// not memory-mapped: a read error on a mapped page would end the process instead of failing a
// command.)
inline constexpr std::string_view kReadPragmas = "PRAGMA cache_size=-32768;";

// Opens (creating when missing) kWorkspaceFileName in `data_dir`, which must exist, and brings it
// up to date. Returns the connection, or the first error.
Result<Connection> open_workspace_database(const std::filesystem::path& data_dir);

}  // namespace zelqor::db
