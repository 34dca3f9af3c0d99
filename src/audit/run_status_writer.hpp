#pragma once

// The audit task's writes of its run's status. Every write leaves a cancelled run alone, so a
// cancel is never overwritten, whichever of the two takes the database lock first.

#include <cstdint>
#include <string_view>

#include "base/app_error.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"

namespace zelqor::audit {

// Writes a progress text. Writing to a cancelled or missing run is not an error; a poisoned lock
// or a failed statement is. Leaves completed_at alone.
Status<> set_run_status(db::DbState& db, std::int64_t run_id, std::string_view status);

// Records the task's failure as "failed:" and the error's display text on one line, with the
// completion time. Never fails visibly: when the failure cannot be written (a poisoned lock, a
// statement error) the run keeps its last progress text until the next start recovers it.
void set_run_failed(db::DbState& db, std::int64_t run_id, const AppError& error);

// The same failure write on a connection whose lock the caller holds (inside a transaction, say).
Status<> mark_run_failed(db::Connection& connection, std::int64_t run_id, const AppError& error);

}  // namespace zelqor::audit
