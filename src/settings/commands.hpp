#pragma once

// Command handlers of the settings folder. Each returns its reply value or an AppError; the
// application's command table binds them to their names and arguments.

#include "base/result.hpp"
#include "settings/governor.hpp"

namespace zelqor::settings {

// Reads only machine figures, so it is cheap enough to answer on the calling thread.
Result<GovernorState> get_governor_state();

}  // namespace zelqor::settings
