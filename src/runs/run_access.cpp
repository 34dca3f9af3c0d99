#include "runs/run_access.hpp"

#include <variant>

namespace zelqor::runs {

Result<RunAccess> load_run_access(db::Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query("SELECT mode, owner_sub FROM runs WHERE id = ?1", run_id));
  if (!ZQ_TRY(rows.step())) return AppError::audit_not_found();
  const std::string mode_text = ZQ_TRY(rows.read_text(0));
  std::optional<std::string> owner_sub = ZQ_TRY(rows.read_optional_text(1));
  auto mode = audit::read_audit_mode_text(mode_text);
  if (!mode.ok()) return AppError::database(mode.error().text());
  return RunAccess{std::move(owner_sub), std::move(mode).value()};
}

bool is_refused(const std::optional<auth::StoredSession>& session, const RunAccess& access) {
  if (!std::holds_alternative<audit::AuditMode::SiteCrawl>(access.mode.kind) || !access.owner_sub) return false;
  return !session || session->sub != *access.owner_sub;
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
