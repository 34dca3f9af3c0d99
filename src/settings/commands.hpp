#pragma once

// Command handlers of the settings folder. Each returns its reply value or an AppError; the
// application's command table binds them to their names and arguments.

#include "base/result.hpp"
#include "db/db_state.hpp"
#include "settings/governor.hpp"
#include "settings/settings.hpp"

namespace zelqor::settings {

// Reads only machine figures, so it is cheap enough to answer on the calling thread.
Result<GovernorState> get_governor_state();

// The stored record, or the defaults when none is stored.
Result<Settings> get_settings(db::DbState& db);
// Replaces the stored record; the argument has already been read and checked to be storable.
Status<> save_settings(db::DbState& db, const Settings& settings);

}  // namespace zelqor::settings
