/*
 * Registers every command the bridge can dispatch, each as a name, a choice of where it runs and a
 * handler. A handler reads its arguments from CallArgs through ZQ_TRY, calls the feature function
 * with the shared services it needs from AppContext, and turns the result into a CommandOutcome.
 * Record arguments pass through small reader functions that reduce a structured reader error to
 * its text. Every handler except get_governor_state's captures context by reference, so the
 * AppContext must outlive any call to those handlers.
 */
#include "app/command_table.hpp"

#include "audit/audit_mode.hpp"
#include "audit/run_evidence.hpp"
#include "auth/commands.hpp"
#include "backlinks/commands.hpp"
#include "domain/commands.hpp"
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
  // The audit mode reader's structured error is flattened to text() because required_record takes
  // a plain string as the reason; on success the mode itself is returned.
  auto mode = audit::read_audit_mode_argument(source.value);
  if (!mode.ok()) return fail(mode.error().text());
  return std::move(mode).value();
}

// lookup_domain's `options`: absent or null means the defaults.
Result<domain::DomainLookupOptions, std::string> read_lookup_options_argument(const CallArgs::RecordSource& source) {
  // Same shape as read_mode_argument; treating an absent or null value as the defaults is left to
  // optional_record and read_lookup_options.
  auto options = domain::read_lookup_options(source.value);
  if (!options.ok()) return fail(options.error().text());
  return std::move(options).value();
}

// A reply that may be absent: null, else the value's JSON as `write` gives it.
template <typename T, typename Write>
CommandOutcome to_outcome_or_null(Result<std::optional<T>> result, Write write) {
  // Three outcomes: a failed Result becomes a command failure carrying its error, an empty
  // optional becomes JSON null, and only a present value reaches write. For example, a comparison
  // that comes back as an empty optional replies null, not an error.
  if (!result.ok()) return fail(bridge::CommandFailure(std::move(result).error()));
  if (!result->has_value()) return bridge::Json(nullptr);
  return bridge::Json(write(**result));
}

// A run report holds tens of thousands of findings: their reply is written as text in one pass.
bridge::JsonText findings_reply(const std::vector<runs::StoredFinding>& findings) {
  // Wraps the text from findings_json_text as JsonText, so the reply goes out as ready-written
  // text rather than as a built Json value.
  return {runs::findings_json_text(findings)};
}

// The service already returns the reply's text; this only moves it into a JsonText.
bridge::JsonText json_text_reply(std::string text) { return {std::move(text)}; }

}  // namespace

// Commands fall into groups: settings and models, audit runs, backlinks, domain lookup and
// sign-in. Only get_governor_state runs on the calling thread; every other command is registered
// as a Task.
void register_commands(bridge::CommandRegistry& registry, AppContext& context) {
  // Reads only machine figures: answered at once on the calling thread.
  registry.add("get_governor_state", RunsOn::CallingThread,
               [](const CallArgs&) -> CommandOutcome { return to_outcome(settings::get_governor_state()); });
  registry.add("get_settings", RunsOn::Task, [&context](const CallArgs&) -> CommandOutcome {
    return to_outcome(settings::get_settings(context.db()));
  });
  registry.add("save_settings", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    // The settings record is read from the argument's value by read_settings_argument, its error
    // reduced to text as in read_mode_argument, before save_settings sees it.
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
  // The only model command that is not given the database; it gets just the address from the hfUrl
  // argument.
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
    // The request is filled one argument at a time; localApplicable may be absent, and then counts
    // as false.
    runs::StartAuditRequest request;
    request.url = ZQ_TRY(args.required_text("url"));
    request.mode = ZQ_TRY(args.required_record<audit::AuditMode>("mode", read_mode_argument));
    request.local_applicable = ZQ_TRY(args.optional_bool("localApplicable")).value_or(false);
    // Starting an audit needs the database, the sign-in state, the background tasks, the live run
    // list and the audit options together.
    return to_outcome(runs::start_audit(context.db(), context.auth(), context.background(), context.live_runs(),
                                        context.audit_options(), request));
  });
  registry.add("cancel_audit", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    // The wake is sent only when the cancel succeeded; the status is then returned as it is, so a
    // failed cancel wakes nothing and still reports its error.
    Status<> cancelled = runs::cancel_audit(context.db(), run_id);
    // A site crawl pausing between batches notices the cancel now rather than after its pause.
    if (cancelled.ok()) context.audit_options().run_wakes->wake(run_id);
    return to_outcome(std::move(cancelled));
  });
  registry.add("list_runs", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    // targetId is optional; when it is absent, nullopt is passed to list_runs unchanged.
    const std::optional<std::int64_t> target_id = ZQ_TRY(args.optional_integer("targetId"));
    return to_outcome(runs::list_runs(context.db(), context.auth(), target_id));
  });
  registry.add("get_run", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    return to_outcome(runs::get_run(context.db(), context.auth(), run_id));
  });
  registry.add("list_sites", RunsOn::Task,
               [&context](const CallArgs&) -> CommandOutcome {
                 return to_outcome(runs::list_sites(context.db(), context.auth()));
               });
  registry.add("get_run_pages", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    return to_outcome(runs::get_run_pages(context.db(), context.auth(), run_id));
  });
  registry.add("get_findings", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    // A whole run's findings come back from the service as text already, so json_text_reply only
    // wraps them.
    return to_outcome(runs::get_findings_json_text(context.db(), context.auth(), run_id), json_text_reply);
  });
  registry.add("get_page_findings", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    const std::int64_t page_id = ZQ_TRY(args.required_integer("pageId"));
    // One page's findings come back as StoredFinding records and are written to text in one pass
    // by findings_reply.
    return to_outcome(runs::get_page_findings(context.db(), context.auth(), run_id, page_id), findings_reply);
  });
  registry.add("get_run_comparison", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    // An empty comparison is sent as null, a present one as its Json conversion.
    return to_outcome_or_null(runs::get_run_comparison(context.db(), context.auth(), run_id),
                              [](const runs::RunComparison& comparison) { return bridge::Json(comparison); });
  });
  registry.add("get_run_evidence", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t run_id = ZQ_TRY(args.required_integer("runId"));
    // Same null-or-value reply, with run_evidence_json writing the evidence.
    return to_outcome_or_null(runs::get_run_evidence(context.db(), context.auth(), run_id), audit::run_evidence_json);
  });

  registry.add("check_backlink", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t target_id = ZQ_TRY(args.required_integer("targetId"));
    const std::string source_url = ZQ_TRY(args.required_text("sourceUrl"));
    // The check is given the application's stop token, so stopping the application reaches a check
    // in flight, and the parse budget that tests may change through the context.
    return to_outcome(backlinks::check_backlink(context.db(), target_id, source_url, context.stop_signal().token(),
                                                context.backlink_parse_budget()));
  });
  registry.add("list_backlinks", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t target_id = ZQ_TRY(args.required_integer("targetId"));
    return to_outcome(backlinks::list_backlinks(context.db(), target_id));
  });
  registry.add("start_backlink_discovery", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t target_id = ZQ_TRY(args.required_integer("targetId"));
    // maxPages is optional; when it is absent, nullopt is passed on to start_backlink_discovery
    // unchanged.
    const std::optional<std::uint32_t> max_pages = ZQ_TRY(args.optional_u32("maxPages"));
    return to_outcome(backlinks::start_backlink_discovery(context.db(), context.background(),
                                                          context.discovery_options(), target_id, max_pages));
  });
  registry.add("get_backlink_discovery", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t target_id = ZQ_TRY(args.required_integer("targetId"));
    return to_outcome(backlinks::get_backlink_discovery(context.db(), target_id));
  });
  registry.add("cancel_backlink_discovery", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    // A discovery is cancelled by its own discoveryId, not by the target it runs for.
    const std::int64_t discovery_id = ZQ_TRY(args.required_integer("discoveryId"));
    return to_outcome(backlinks::cancel_backlink_discovery(context.db(), discovery_id));
  });
  registry.add("get_link_insights", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::int64_t target_id = ZQ_TRY(args.required_integer("targetId"));
    return to_outcome(backlinks::get_link_insights(context.db(), context.auth(), target_id));
  });

  registry.add("lookup_domain", RunsOn::Task, [&context](const CallArgs& args) -> CommandOutcome {
    const std::string input = ZQ_TRY(args.required_text("input"));
    // When options is absent, value_or puts a default-constructed DomainLookupOptions in its
    // place; the stop token lets the lookup end when the application stops.
    const auto options = ZQ_TRY(args.optional_record<domain::DomainLookupOptions>("options", read_lookup_options_argument));
    return to_outcome(domain::lookup_domain(context.domain_lookup(), input,
                                            options.value_or(domain::DomainLookupOptions{}),
                                            context.stop_signal().token()));
  });

  registry.add("start_login", RunsOn::Task, [&context](const CallArgs&) -> CommandOutcome {
    // Besides the sign-in state, start_login is given the background task owner.
    return to_outcome(auth::start_login(context.auth(), context.background()));
  });
  // Waits for the browser for up to a minute; the application's stop ends the wait.
  registry.add("complete_login", RunsOn::Task, [&context](const CallArgs&) -> CommandOutcome {
    return to_outcome(auth::complete_login(context.auth(), context.stop_signal()));
  });
  registry.add("logout", RunsOn::Task,
               [&context](const CallArgs&) -> CommandOutcome { return to_outcome(auth::logout(context.auth())); });
  registry.add("get_auth_session", RunsOn::Task, [&context](const CallArgs&) -> CommandOutcome {
    // get_auth_session's value is wrapped straight into Json without to_outcome, so this command
    // has no failure reply here.
    return bridge::Json(auth::get_auth_session(context.auth()));
  });
}

}  // namespace zelqor::app
