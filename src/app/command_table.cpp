#include "app/command_table.hpp"

#include "settings/commands.hpp"

namespace zelqor::app {

using bridge::CallArgs;
using bridge::CommandOutcome;
using bridge::RunsOn;
using bridge::to_outcome;

void register_commands(bridge::CommandRegistry& registry, AppContext& context) {
  // Reads only machine figures: answered at once on the calling thread.
  registry.add("get_governor_state", RunsOn::CallingThread,
               [](const CallArgs&) -> CommandOutcome { return to_outcome(settings::get_governor_state()); });
  registry.add("get_settings", RunsOn::Task, [&context](const CallArgs&) -> CommandOutcome {
    return to_outcome(settings::get_settings(context.db()));
  });
  registry.add("save_settings", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const settings::Settings record = ZQ_TRY(args.required_record<settings::Settings>(
        "settings", [](const CallArgs::RecordSource& source) -> Result<settings::Settings, std::string> {
          auto read = settings::read_settings_argument(source.value);
          if (!read.ok()) return fail(read.error().text());
          return std::move(read).value();
        }));
    return to_outcome(settings::save_settings(context.db(), record));
  });
  registry.add("list_models", RunsOn::Task, [&context](const CallArgs&) -> CommandOutcome {
    return to_outcome(settings::list_models(context.db()));
  });
  registry.add("add_model", RunsOn::Task, [](const CallArgs& args) -> CommandOutcome {
    const std::string hub_url = ZQ_TRY(args.required_text("hfUrl"));
    return to_outcome(settings::add_model(hub_url));
  });
  registry.add("select_model", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t model_id = ZQ_TRY(args.required_integer("modelId"));
    return to_outcome(settings::select_model(context.db(), model_id));
  });
  registry.add("remove_model", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t model_id = ZQ_TRY(args.required_integer("modelId"));
    return to_outcome(settings::remove_model(context.db(), model_id));
  });
}

}  // namespace zelqor::app
