#include "runs/commands.hpp"

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "audit/run_progress.hpp"
#include "audit/run_status_writer.hpp"
#include "db/column_list.hpp"
#include "db/run_status_text.hpp"
#include "db/unfinished_save.hpp"
#include "runs/audit_target.hpp"
#include "runs/run_access.hpp"
#include "runs/stored_evidence.hpp"

namespace zelqor::runs {
namespace {

// The run's columns both run queries select, with its target's root_url.
constexpr db::ColumnList kRunColumns{std::array<std::string_view, 14>{
    "r.id", "r.target_id", "r.mode", "r.status", "r.local_applicable", "r.created_at", "r.completed_at",
    "r.score_seo", "r.score_geo", "r.score_generative", "r.score_aeo", "r.score_overall", "t.root_url",
    "r.owner_sub"}};

// "SELECT {run columns} FROM runs r JOIN targets t …" followed by `rest`.
std::string run_query(std::string_view rest) {
  return "SELECT " + kRunColumns.select_list() + " FROM runs r JOIN targets t ON r.target_id = t.id " +
         std::string(rest);
}

struct RunColumns {
  std::int64_t id = 0;
  std::int64_t target_id = 0;
  std::string mode_text;
  std::string status_text;
  bool local_applicable = false;
  std::string created_at;
  std::optional<std::string> completed_at;
  StoredRunScores scores;
  std::string root_url;
  std::optional<std::string> owner_sub;
};

Result<RunColumns> read_run_columns(const db::Statement& row) {
  RunColumns columns;
  columns.id = ZQ_TRY(row.read_int64(kRunColumns["r.id"]));
  columns.target_id = ZQ_TRY(row.read_int64(kRunColumns["r.target_id"]));
  columns.mode_text = ZQ_TRY(row.read_text(kRunColumns["r.mode"]));
  columns.status_text = ZQ_TRY(row.read_text(kRunColumns["r.status"]));
  columns.local_applicable = ZQ_TRY(row.read_int64(kRunColumns["r.local_applicable"])) != 0;
  columns.created_at = ZQ_TRY(row.read_text(kRunColumns["r.created_at"]));
  columns.completed_at = ZQ_TRY(row.read_optional_text(kRunColumns["r.completed_at"]));
  columns.scores.seo = ZQ_TRY(row.read_optional_int64(kRunColumns["r.score_seo"]));
  columns.scores.local = ZQ_TRY(row.read_optional_int64(kRunColumns["r.score_geo"]));
  columns.scores.generative = ZQ_TRY(row.read_optional_int64(kRunColumns["r.score_generative"]));
  columns.scores.aeo = ZQ_TRY(row.read_optional_int64(kRunColumns["r.score_aeo"]));
  columns.scores.overall = ZQ_TRY(row.read_optional_int64(kRunColumns["r.score_overall"]));
  columns.root_url = ZQ_TRY(row.read_text(kRunColumns["t.root_url"]));
  columns.owner_sub = ZQ_TRY(row.read_optional_text(kRunColumns["r.owner_sub"]));
  return columns;
}

RunSummary run_summary(RunColumns columns, audit::AuditMode mode) {
  RunSummary run;
  run.id = columns.id;
  run.target_id = columns.target_id;
  run.target_url = std::move(columns.root_url);
  run.mode = std::move(mode);
  run.local_applicable = columns.local_applicable;
  run.status = parse_run_status(columns.status_text);
  run.created_at = std::move(columns.created_at);
  run.completed_at = std::move(columns.completed_at);
  run.scores = run_scores(columns.scores, columns.local_applicable);
  run.owner_sub = std::move(columns.owner_sub);
  return run;
}

// Inserts the target when new and the run as "pending", in one lock hold so that two starts for
// one target cannot both find it idle; the run is live from then on. Active runs without a live
// task are failed first. Returns the run id.
Result<std::int64_t> insert_pending_run(db::DbState& db, LiveRuns& live, const std::string& target_key,
                                        const std::string& mode_text, bool local_applicable,
                                        const std::optional<std::string>& owner_sub) {
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY_STATUS(fail_orphaned_runs(guard.connection(), live));
  ZQ_TRY(guard->execute("INSERT OR IGNORE INTO targets (root_url) VALUES (?1)", target_key));
  auto target = ZQ_TRY(guard->query("SELECT id FROM targets WHERE root_url = ?1", target_key));
  if (!ZQ_TRY(target.step())) return AppError::database("Query returned no rows");
  const std::int64_t target_id = ZQ_TRY(target.read_int64(0));

  auto active = ZQ_TRY(guard->query(
      std::string("SELECT COUNT(*) FROM runs WHERE target_id = ?1 AND ") + std::string(db::kRunIsActiveSql),
      target_id));
  if (!ZQ_TRY(active.step())) return AppError::database("Query returned no rows");
  if (ZQ_TRY(active.read_int64(0)) > 0) return AppError::crawl(std::string(kAuditRunningMessage));

  ZQ_TRY(guard->execute(
      "INSERT INTO runs (target_id, mode, status, local_applicable, owner_sub) VALUES (?1, ?2, 'pending', ?3, ?4)",
      target_id, mode_text, local_applicable, owner_sub));
  const std::int64_t run_id = guard->last_insert_rowid();
  live.add(run_id);
  return run_id;
}

// Ends a run's liveness when its task ends, however it ends, and then fails the runs that were
// left without a live task (this one too, when its own final write did not get through), now
// that the database may take writes again.
class LiveRunTask {
 public:
  LiveRunTask(db::DbState& db, LiveRuns& live, std::int64_t run_id) : db_(db), live_(live), run_id_(run_id) {}
  LiveRunTask(const LiveRunTask&) = delete;
  LiveRunTask& operator=(const LiveRunTask&) = delete;
  ~LiveRunTask() {
    live_.remove(run_id_);
    (void)fail_orphaned_runs(db_, live_);  // a failure here is met again at the next write
  }

 private:
  db::DbState& db_;
  LiveRuns& live_;
  std::int64_t run_id_;
};

// Hands the run to a background thread. A run whose task cannot start is failed at once, so it
// never blocks its target as a "pending" run that nothing will finish.
Status<> spawn_audit(db::DbState& db, BackgroundTasks& tasks, LiveRuns& live, const audit::AuditOptions& options,
                     audit::AuditRequest request) {
  const std::int64_t run_id = request.run_id;
  bool started = false;
  try {
    started = tasks.spawn(fmt::format("audit {}", run_id),
                          [&db, &live, options, request = std::move(request)](const StopSignal& stop) {
                            const LiveRunTask task(db, live, request.run_id);
                            audit::run_audit(db, options, request, stop);
                          });
  } catch (const std::exception&) {
    started = false;
  }
  if (started) return {};
  const AppError error = AppError::crawl(std::string(kAuditNotStartedMessage));
  audit::set_run_failed(db, run_id, error);
  live.remove(run_id);
  return error;
}

// admit_run for the readers of a run's rows, and whether they are in sight. A site audit's rows
// come into sight when its save ends: while it is being written the run reads as having none yet,
// so nobody sees half a run.
Result<bool> admit_run_rows(db::Connection& connection, const std::optional<auth::StoredSession>& session,
                            std::int64_t run_id) {
  ZQ_TRY_STATUS(admit_run(connection, session, run_id));
  return !ZQ_TRY(db::has_unfinished_save(connection, run_id));
}

}  // namespace

Result<std::int64_t> start_audit(db::DbState& db, auth::AuthState& auth, BackgroundTasks& tasks, LiveRuns& live,
                                 const audit::AuditOptions& options, const StartAuditRequest& request) {
  if (std::holds_alternative<audit::AuditMode::Competitor>(request.mode.kind)) {
    return AppError::crawl(std::string(kCompetitorUnavailableMessage));
  }
  std::optional<std::string> owner_sub;
  if (auto session = auth.current_session()) owner_sub = std::move(session->sub);

  url::Url url = ZQ_TRY(validate_audit_url(request.url));
  const std::string target_key = audit_target_key(url, request.mode);
  const std::string mode_text = audit::audit_mode_json_text(request.mode);
  const std::int64_t run_id =
      ZQ_TRY(insert_pending_run(db, live, target_key, mode_text, request.local_applicable, owner_sub));

  ZQ_TRY_STATUS(spawn_audit(db, tasks, live, options,
                            audit::AuditRequest{std::move(url), request.mode, run_id, request.local_applicable}));
  return run_id;
}

Status<> cancel_audit(db::DbState& db, std::int64_t run_id) {
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY(guard->execute(
      "UPDATE runs SET status = 'cancelled', completed_at = datetime('now') "
      "WHERE id = ?1 AND status NOT IN ('done', 'cancelled') AND status NOT LIKE 'failed:%'",
      run_id));
  return {};
}

Result<RunSummary> get_run(db::DbState& db, auth::AuthState& auth, std::int64_t run_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY_STATUS(admit_run(guard.connection(), session, run_id));

  auto columns = [&]() -> Result<RunColumns> {
    auto row = ZQ_TRY(guard->query(run_query("WHERE r.id = ?1"), run_id));
    if (!ZQ_TRY(row.step())) return AppError::audit_not_found();
    return read_run_columns(row);
  }();
  // Whatever keeps the run's row from being read means there is no run to show.
  if (!columns.ok()) return AppError::audit_not_found();

  auto mode = audit::read_audit_mode_text(columns->mode_text);
  if (!mode.ok()) return AppError::database(mode.error().text());
  return run_summary(std::move(columns).value(), std::move(mode).value());
}

Result<std::vector<RunSummary>> list_runs(db::DbState& db, auth::AuthState& auth,
                                          std::optional<std::int64_t> target_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  auto guard = ZQ_TRY(db.lock());
  auto rows = ZQ_TRY(
      guard->query(run_query("WHERE (?1 IS NULL OR r.target_id = ?1) ORDER BY r.id DESC LIMIT 250"), target_id));
  std::vector<RunSummary> runs;
  // A failure while stepping ends the list with what was read; an unreadable row is left out.
  while (true) {
    const auto has_row = rows.step();
    if (!has_row.ok() || !*has_row) break;
    auto columns = read_run_columns(rows);
    if (!columns.ok()) continue;
    // An unreadable mode lists as a single page, for the reply and for the owner rule alike.
    audit::AuditMode mode = audit::read_audit_mode_text(columns->mode_text).value_or(audit::AuditMode{});
    if (is_refused(session, RunAccess{columns->owner_sub, mode})) continue;
    runs.push_back(run_summary(std::move(columns).value(), std::move(mode)));
  }
  return runs;
}

// The site list's columns: the target, its visible run count and its latest visible run.
constexpr db::ColumnList kSiteColumns{std::array<std::string_view, 13>{
    "t.id", "t.root_url", "t.created_at", "COUNT(r.id)", "MAX(r.id)", "r.status", "r.local_applicable",
    "r.score_seo", "r.score_geo", "r.score_generative", "r.score_aeo", "r.score_overall",
    "r.created_at AS latest_created_at"}};

Result<std::vector<SiteSummary>> list_sites(db::DbState& db, auth::AuthState& auth) {
  const std::optional<std::string> subject = session_subject(auth.current_session());
  auto guard = ZQ_TRY(db.lock());
  // The count and the latest run take only the runs the owner rule shows to the caller. They come
  // from one pass over each target's runs: in a group with a single MAX() aggregate, SQLite takes
  // the group's other run columns from the row that holds the maximum, the latest run. Sites of
  // equal sort keys come in target order.
  auto rows = ZQ_TRY(guard->query(
      "SELECT " + kSiteColumns.select_list() + " FROM targets t "
      "LEFT JOIN runs r ON r.target_id = t.id AND " + visible_run_condition("r", 1) + " "
      "GROUP BY t.id "
      "ORDER BY COALESCE(latest_created_at, t.created_at) DESC, t.id",
      subject));
  std::vector<SiteSummary> sites;
  const auto read_site = [&rows]() -> Result<SiteSummary> {
    SiteSummary site;
    site.id = ZQ_TRY(rows.read_int64(kSiteColumns["t.id"]));
    site.root_url = ZQ_TRY(rows.read_text(kSiteColumns["t.root_url"]));
    site.created_at = ZQ_TRY(rows.read_text(kSiteColumns["t.created_at"]));
    site.audit_count = static_cast<std::uint32_t>(ZQ_TRY(rows.read_int64(kSiteColumns["COUNT(r.id)"])));
    site.latest_run_id = ZQ_TRY(rows.read_optional_int64(kSiteColumns["MAX(r.id)"]));
    const std::optional<std::string> status = ZQ_TRY(rows.read_optional_text(kSiteColumns["r.status"]));
    const bool local_applicable =
        ZQ_TRY(rows.read_optional_int64(kSiteColumns["r.local_applicable"])).value_or(0) != 0;
    StoredRunScores scores;
    scores.seo = ZQ_TRY(rows.read_optional_int64(kSiteColumns["r.score_seo"]));
    scores.local = ZQ_TRY(rows.read_optional_int64(kSiteColumns["r.score_geo"]));
    scores.generative = ZQ_TRY(rows.read_optional_int64(kSiteColumns["r.score_generative"]));
    scores.aeo = ZQ_TRY(rows.read_optional_int64(kSiteColumns["r.score_aeo"]));
    scores.overall = ZQ_TRY(rows.read_optional_int64(kSiteColumns["r.score_overall"]));
    site.last_audited_at = ZQ_TRY(rows.read_optional_text(kSiteColumns["latest_created_at"]));
    if (status) site.latest_status = parse_run_status(*status);
    site.latest_scores = run_scores(scores, local_applicable);
    site.hostname = site_hostname(site.root_url);
    return site;
  };
  while (true) {
    const auto has_row = rows.step();
    if (!has_row.ok() || !*has_row) break;
    auto site = read_site();
    if (site.ok()) sites.push_back(std::move(site).value());
  }
  return sites;
}

// Each reader copies the session before it takes the database lock, holds the lock once from the
// owner rule to the last row read, and leaves the reply's JSON to be written after it is released.

Result<RunPages> get_run_pages(db::DbState& db, auth::AuthState& auth, std::int64_t run_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  StoredRunPages stored;
  {
    auto guard = ZQ_TRY(db.lock());
    if (ZQ_TRY(admit_run_rows(guard.connection(), session, run_id))) {
      stored = ZQ_TRY(read_run_pages(guard.connection(), run_id));
    }
  }
  PagesSummary summary = summarize_pages(stored.pages, stored.run_done);
  return RunPages{std::move(stored.pages), summary};
}

Result<std::vector<StoredFinding>> get_findings(db::DbState& db, auth::AuthState& auth, std::int64_t run_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  auto guard = ZQ_TRY(db.lock());
  if (!ZQ_TRY(admit_run_rows(guard.connection(), session, run_id))) return std::vector<StoredFinding>();
  return read_run_findings(guard.connection(), run_id);
}

Result<std::string> get_findings_json_text(db::DbState& db, auth::AuthState& auth, std::int64_t run_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  auto guard = ZQ_TRY(db.lock());
  if (!ZQ_TRY(admit_run_rows(guard.connection(), session, run_id))) return std::string("[]");
  return read_run_findings_json_text(guard.connection(), run_id);
}

Result<std::vector<StoredFinding>> get_page_findings(db::DbState& db, auth::AuthState& auth, std::int64_t run_id,
                                                     std::int64_t page_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  auto guard = ZQ_TRY(db.lock());
  if (!ZQ_TRY(admit_run_rows(guard.connection(), session, run_id))) return std::vector<StoredFinding>();
  return read_page_findings(guard.connection(), run_id, page_id);
}

Result<std::optional<RunComparison>> get_run_comparison(db::DbState& db, auth::AuthState& auth,
                                                        std::int64_t run_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  auto guard = ZQ_TRY(db.lock());
  auto access = load_run_access(guard.connection(), run_id);
  // Nothing to compare is no failure, not even for a run that does not exist.
  if (!access.ok() && access.error().kind() == ErrorKind::AuditNotFound) return std::optional<RunComparison>();
  if (!access.ok()) return std::move(access).error();
  ZQ_TRY_STATUS(check_run_access(session, *access));
  return compare_with_baseline(guard.connection(), session, run_id);
}

Result<std::optional<audit::RunEvidence>> get_run_evidence(db::DbState& db, auth::AuthState& auth,
                                                           std::int64_t run_id) {
  const std::optional<auth::StoredSession> session = auth.current_session();
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY_STATUS(admit_run(guard.connection(), session, run_id));
  return read_stored_evidence(guard.connection(), run_id);
}

}  // namespace zelqor::runs
