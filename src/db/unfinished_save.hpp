#pragma once

// A site audit writes its rows in a series of short transactions, so that the workspace keeps
// taking every other read and write meanwhile. Until the last of them ends the run, a row in
// `checkpoints` marks the run's rows as unfinished: the readers treat such a run as having no rows
// yet, and a cancel, a failed save or the next start removes what was written. A crash between
// two transactions therefore never leaves half a run behind.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::db {

inline constexpr std::string_view kUnfinishedSaveStage = "site-save";

// Inside the save's first transaction.
Status<> mark_save_unfinished(Connection& connection, std::int64_t run_id);
// Inside the save's last transaction, beside the run's end.
Status<> mark_save_finished(Connection& connection, std::int64_t run_id);
Result<bool> has_unfinished_save(Connection& connection, std::int64_t run_id);

// One transaction of its own (call it outside any): removes up to about `max_rows` rows of the
// run's unfinished save, the rows that point at a page before the page; the mark goes once
// nothing else is left. True when the run is clean.
Result<bool> discard_unfinished_save_step(Connection& connection, std::int64_t run_id, std::int64_t max_rows);

// Every unfinished save removed whole; for the start, before any command is served.
Status<> discard_unfinished_saves(Connection& connection);

}  // namespace zelqor::db
