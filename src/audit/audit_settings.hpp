#pragma once

// The settings an audit runs with, read once at its start.

#include "base/result.hpp"
#include "db/db_state.hpp"
#include "settings/settings.hpp"

namespace zelqor::audit {

// The stored settings record, or the defaults when none can be found. A stored record that cannot
// be read fails the audit instead: auditing with defaults the user replaced would be misleading.
Result<settings::Settings> load_settings(db::DbState& db);

}  // namespace zelqor::audit
