/*
 * Answers the governor state command with figures measured afresh on each call.
 */
#include "settings/commands.hpp"

namespace zelqor::settings {

Result<GovernorState> get_governor_state() { return compute_governor_state(); }

}  // namespace zelqor::settings
