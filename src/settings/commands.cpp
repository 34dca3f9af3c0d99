#include "settings/commands.hpp"

#include "settings/settings_store.hpp"

namespace zelqor::settings {

Result<GovernorState> get_governor_state() { return compute_governor_state(); }

Result<Settings> get_settings(db::DbState& db) { return load_settings(db); }

Status<> save_settings(db::DbState& db, const Settings& settings) { return store_settings(db, settings); }

}  // namespace zelqor::settings
