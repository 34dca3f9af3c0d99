#include "app/command_table.hpp"

#include "audit/audit_mode.hpp"
#include "runs/commands.hpp"
#include "settings/commands.hpp"

namespace zelqor::app {

using bridge::CallArgs;
using bridge::CommandOutcome;
using bridge::RunsOn;
using bridge::to_outcome;

namespace {

// start_audit's `mode`: either JSON form of an AuditMode, the reader's text as the reason.
Result<audit::AuditMode, std::string> read_mode_argument(const CallArgs::RecordSource& source) {
  auto mode = audit::read_audit_mode_argument(source.value);
  if (!mode.ok()) return fail(mode.error().text());
  return std::move(mode).value();
}

}  // namespace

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

  registry.add("start_audit", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    runs::StartAuditRequest request;
    request.url = ZQ_TRY(args.required_text("url"));
    request.mode = ZQ_TRY(args.required_record<audit::AuditMode>("mode", read_mode_argument));
    request.local_applicable = ZQ_TRY(args.optional_bool("localApplicable")).value_or(false);
    return to_outcome(runs::start_audit(context.db(), context.auth(), context.background(), context.live_runs(),
                                        context.audit_options(), request));
  });
  registry.add("cancel_audit", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    return to_outcome(runs::cancel_audit(context.db(), run_id));
  });
  registry.add("list_runs", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::optional<std::int64_t> target_id = ZQ_TRY(args.optional_integer("targetId"));
    return to_outcome(runs::list_runs(context.db(), context.auth(), target_id));
  });
  registry.add("get_run", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    return to_outcome(runs::get_run(context.db(), context.auth(), run_id));
  });
  registry.add("list_sites", RunsOn::Task,
               [&context](const CallArgs&) -> CommandOutcome { return to_outcome(runs::list_sites(context.db())); });
}

}  // namespace zelqor::app
