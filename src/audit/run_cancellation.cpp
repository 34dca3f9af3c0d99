#include "audit/run_cancellation.hpp"

#include <string>
#include <utility>

#include "audit/run_progress.hpp"

namespace zelqor::audit {

Result<bool> is_run_cancelled(db::DbState& db, std::int64_t run_id) {
  auto guard = ZQ_TRY(db.lock());
  return is_run_cancelled(guard.connection(), run_id);
}

Result<bool> is_run_cancelled(db::Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query("SELECT status FROM runs WHERE id = ?1", run_id));
  if (!ZQ_TRY(rows.step())) return AppError::database("Query returned no rows");
  const std::string status = ZQ_TRY(rows.read_text(0));
  return status == kCancelledStatus;
}

bool RunInterruption::operator()() {
  // A run that cannot be read is not taken for cancelled: the step goes on and the task meets the
  // same database again at its next write.
  if (!happened_) happened_ = stop_.stop_requested() || is_run_cancelled(db_, run_id_).value_or(false);
  return happened_;
}

}  // namespace zelqor::audit
