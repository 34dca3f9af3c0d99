#pragma once

// The command table: one row per command the page can call, binding its exact name, how it runs,
// the order in which its arguments are read and the domain handler that does the work.

#include "app/app_context.hpp"
#include "bridge/registry.hpp"

namespace zelqor::app {

void register_commands(bridge::CommandRegistry& registry, AppContext& context);

}  // namespace zelqor::app
