/*
 * Tracks the live run ids in a mutex-guarded set and fails orphaned runs: ids_json writes the set
 * as a JSON array, which the update expands with json_each so that live runs are left alone.
 */
#include "runs/live_runs.hpp"

#include <string>

#include "audit/run_progress.hpp"
#include "db/run_status_text.hpp"

namespace zelqor::runs {

void LiveRuns::add(std::int64_t run_id) {
  std::lock_guard lock(mutex_);
  ids_.insert(run_id);
}

void LiveRuns::remove(std::int64_t run_id) {
  std::lock_guard lock(mutex_);
  ids_.erase(run_id);
}

std::string LiveRuns::ids_json() const {
  std::lock_guard lock(mutex_);
  std::string json = "[";
  for (const std::int64_t id : ids_) {
    if (json.size() > 1) json += ',';
    json += std::to_string(id);
  }
  return json + "]";
}

Status<> fail_orphaned_runs(db::Connection& connection, const LiveRuns& live) {
  // One bound JSON text carries any number of live ids; with none, "[]" excludes nothing and every
  // active run is failed.
  ZQ_TRY(connection.execute(
      std::string("UPDATE runs SET status = ?1, completed_at = datetime('now') WHERE ") +
          std::string(db::kRunIsActiveSql) + " AND id NOT IN (SELECT value FROM json_each(?2))",
      audit::kInterruptedStatus, live.ids_json()));
  return {};
}

Status<> fail_orphaned_runs(db::DbState& db, const LiveRuns& live) {
  auto guard = ZQ_TRY(db.lock());
  return fail_orphaned_runs(guard.connection(), live);
}

}  // namespace zelqor::runs
