/*
 * Loads a run's mode and owner and applies the owner rule to them. For one run, load_run_access,
 * is_refused and check_run_access do this in C++, and admit_run runs them in that order. For
 * queries over many runs, visible_run_condition gives the same rule as an SQL fragment.
 */
#include "runs/run_access.hpp"

#include <variant>

#include <fmt/format.h>

namespace zelqor::runs {

Result<RunAccess> load_run_access(db::Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query("SELECT mode, owner_sub FROM runs WHERE id = ?1", run_id));
  if (!ZQ_TRY(rows.step())) return AppError::audit_not_found();
  const std::string mode_text = ZQ_TRY(rows.read_text(0));
  std::optional<std::string> owner_sub = ZQ_TRY(rows.read_optional_text(1));
  auto mode = audit::read_audit_mode_text(mode_text);
  // An unparsable mode is a Database error here, whereas the SQL condition admits such a run.
  if (!mode.ok()) return AppError::database(mode.error().text());
  return RunAccess{std::move(owner_sub), std::move(mode).value()};
}

bool is_refused(const std::optional<auth::StoredSession>& session, const RunAccess& access) {
  // Only an owned site crawl can be refused. It is then refused to a signed-out caller and to a
  // caller whose subject differs from the owner's.
  if (!std::holds_alternative<audit::AuditMode::SiteCrawl>(access.mode.kind) || !access.owner_sub) return false;
  return !session || session->sub != *access.owner_sub;
}

// The single {0} placeholder puts the alias in three places. The CASE keeps json_type away from
// invalid JSON, which then yields NULL and so admits the run.
std::string visible_run_condition(std::string_view alias, int subject_parameter) {
  // A site crawl is a mode whose JSON has the SiteCrawl key (object or array form alike).
  return fmt::format(
      "({0}.owner_sub IS NULL OR {0}.owner_sub = ?{1} OR "
      "(CASE WHEN json_valid({0}.mode) THEN json_type({0}.mode, '$.SiteCrawl') END) IS NULL)",
      alias, subject_parameter);
}

std::optional<std::string> session_subject(const std::optional<auth::StoredSession>& session) {
  if (!session) return std::nullopt;
  return session->sub;
}

Status<> check_run_access(const std::optional<auth::StoredSession>& session, const RunAccess& access) {
  if (is_refused(session, access)) return AppError::forbidden(std::string(kForeignRunMessage));
  return {};
}

Status<> admit_run(db::Connection& connection, const std::optional<auth::StoredSession>& session,
                   std::int64_t run_id) {
  const RunAccess access = ZQ_TRY(load_run_access(connection, run_id));
  return check_run_access(session, access);
}

}  // namespace zelqor::runs
