/*
 * Writes a run's status under the database lock. Each UPDATE carries status != 'cancelled', so a
 * cancelled row matches nothing and keeps its text.
 */
#include "audit/run_status_writer.hpp"

#include <string>

#include "audit/run_progress.hpp"

namespace zelqor::audit {

Status<> set_run_status(db::DbState& db, std::int64_t run_id, std::string_view status) {
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY(guard->execute("UPDATE runs SET status = ?1 WHERE id = ?2 AND status != 'cancelled'",
                        status, run_id));
  return {};
}

void set_run_failed(db::DbState& db, std::int64_t run_id, const AppError& error) {
  auto locked = db.lock();
  // When the lock cannot be taken the failure is dropped, because this function has no way to
  // report it.
  if (!locked.ok()) {
    return;
  }
  db::DbGuard guard = std::move(locked).value();
  // A statement error is dropped: there is nowhere left to report it.
  (void)mark_run_failed(guard.connection(), run_id, error);
}

Status<> mark_run_failed(db::Connection& connection, std::int64_t run_id, const AppError& error) {
  // Unlike set_run_status, this write also stamps completed_at with the database's current time.
  ZQ_TRY(connection.execute(
      "UPDATE runs SET status = ?1, completed_at = datetime('now') "
      "WHERE id = ?2 AND status != 'cancelled'",
      failed_status(error), run_id));
  return {};
}

}  // namespace zelqor::audit
