#pragma once

// Whether the user cancelled a run; the audit task asks before it starts its analysis.

#include <cstdint>

#include "base/result.hpp"
#include "db/db_state.hpp"

namespace zelqor::audit {

// True exactly when the run's status is "cancelled". A missing run is a Database error.
Result<bool> is_run_cancelled(db::DbState& db, std::int64_t run_id);

}  // namespace zelqor::audit
