#pragma once

// The settings record's one row in the workspace database (key 'app_settings'), read by the
// settings commands and by every audit when it starts.

#include "base/result.hpp"
#include "db/db_state.hpp"
#include "settings/settings.hpp"

namespace zelqor::settings {

// The stored record. The defaults when there is no row or the row cannot be queried; a stored text
// that cannot be read is an error, never the defaults, so that an audit does not quietly run with
// settings the user did not choose.
Result<Settings> load_settings(db::DbState& db);

// Replaces the stored record with the writer's text of `settings`.
Status<> store_settings(db::DbState& db, const Settings& settings);

}  // namespace zelqor::settings
