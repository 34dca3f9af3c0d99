#include "app/command_table.hpp"

#include "settings/commands.hpp"

namespace zelqor::app {

using bridge::CallArgs;
using bridge::CommandOutcome;
using bridge::RunsOn;
using bridge::to_outcome;

void register_commands(bridge::CommandRegistry& registry, AppContext& /*context*/) {
  // Reads only machine figures: answered at once on the calling thread.
  registry.add("get_governor_state", RunsOn::CallingThread,
               [](const CallArgs&) -> CommandOutcome { return to_outcome(settings::get_governor_state()); });
}

}  // namespace zelqor::app
