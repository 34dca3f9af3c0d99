#pragma once

// Command handlers of the runs folder: starting and cancelling audits, one run, the run list and
// the site list, and the readers of a run's results (pages, findings, comparison, evidence). Each returns its reply value or an AppError; the application's command table
// binds them to their names and arguments. Handlers that need the signed-in subject copy the
// session before they lock the database, and never hold both locks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_mode.hpp"
#include "audit/audit_task.hpp"
#include "audit/run_evidence.hpp"
#include "auth/auth_state.hpp"
#include "base/background_tasks.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"
#include "runs/live_runs.hpp"
#include "runs/pages_view.hpp"
#include "runs/run_comparison.hpp"
#include "runs/run_summary.hpp"
#include "runs/site_summary.hpp"
#include "runs/stored_findings.hpp"

namespace zelqor::runs {

inline constexpr std::string_view kCompetitorUnavailableMessage =
    "Competitor crawling is not available yet. Run a site or single-page audit.";
inline constexpr std::string_view kAuditRunningMessage = "An audit is already running for this site.";
inline constexpr std::string_view kAuditNotStartedMessage = "The audit could not be started.";

struct StartAuditRequest {
  std::string url;
  audit::AuditMode mode;
  bool local_applicable = false;
};

// Files the run under its target, refuses a second unfinished run of that target, inserts the
// run as "pending" and starts its audit on `tasks`. Replies the new run's id. Only a run whose
// task is alive (in `live`) counts as unfinished: an active run left without one is failed as
// interrupted first (see LiveRuns).
Result<std::int64_t> start_audit(db::DbState& db, auth::AuthState& auth, BackgroundTasks& tasks, LiveRuns& live,
                                 const audit::AuditOptions& options, const StartAuditRequest& request);

// Marks an unfinished run cancelled; a finished or unknown run is left as it is.
Status<> cancel_audit(db::DbState& db, std::int64_t run_id);

Result<RunSummary> get_run(db::DbState& db, auth::AuthState& auth, std::int64_t run_id);

// Newest first, at most 250, the owner rule applied row by row; none: every target.
Result<std::vector<RunSummary>> list_runs(db::DbState& db, auth::AuthState& auth,
                                          std::optional<std::int64_t> target_id);

// Every target with its run count and latest run, latest activity first; both take only the runs
// the owner rule shows to the caller.
Result<std::vector<SiteSummary>> list_sites(db::DbState& db, auth::AuthState& auth);

// The readers below apply the owner rule to the run before they read anything of it: AuditNotFound
// for a run id without a row, Forbidden for another account's site crawl.

// Every page of the run with its scores and finding counts, and their summary.
Result<RunPages> get_run_pages(db::DbState& db, auth::AuthState& auth, std::int64_t run_id);

// Every readable finding of the run that has a page, most severe first.
Result<std::vector<StoredFinding>> get_findings(db::DbState& db, auth::AuthState& auth, std::int64_t run_id);
// The same findings as the JSON text of the command's reply (findings_json_text of the above),
// written straight from the rows.
Result<std::string> get_findings_json_text(db::DbState& db, auth::AuthState& auth, std::int64_t run_id);

// The findings of one page within the run, most severe first; empty for a page of another run.
Result<std::vector<StoredFinding>> get_page_findings(db::DbState& db, auth::AuthState& auth, std::int64_t run_id,
                                                     std::int64_t page_id);

// The comparison with the previous done run of the target that the caller may see; none for a
// run id without a row and whenever there is nothing to compare.
Result<std::optional<RunComparison>> get_run_comparison(db::DbState& db, auth::AuthState& auth,
                                                        std::int64_t run_id);

// The run's stored evidence as its record; none when the run has no evidence row.
Result<std::optional<audit::RunEvidence>> get_run_evidence(db::DbState& db, auth::AuthState& auth,
                                                           std::int64_t run_id);

}  // namespace zelqor::runs
