#pragma once

// Runs and discoveries that were in progress when the previous process ended can never finish:
// their tasks died with it. At every start, before any command, they are marked failed, and the
// rows of a site audit's save that the end cut short are removed.

#include <string_view>

#include "base/result.hpp"
#include "db/run_status_text.hpp"
#include "db/sqlite.hpp"

namespace zelqor::db {

inline constexpr std::string_view kInterruptedDiscoveryDetail = "Discovery was interrupted before completion.";

// The run update, then the discovery update, then the unfinished saves; the changed-row counts
// are not needed.
Status<> recover_interrupted_work(Connection& connection);

}  // namespace zelqor::db
