#pragma once

// The runs whose audit task is alive in this process. A run that the database still shows as
// active (pending, crawling, analyzing, scoring) but that has no live task can never finish: its
// task ended without its final write (a full disk, say) and the next start's recovery is far
// away. Such a run is failed as interrupted as soon as the database takes a write again, so that
// it neither shows as running nor keeps its site from being audited.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "base/result.hpp"
#include "db/db_state.hpp"
#include "db/sqlite.hpp"

namespace zelqor::runs {

class LiveRuns {
 public:
  // Called with the database lock held, in the same hold that inserts the run, so that no other
  // start can see the run before it counts as live.
  void add(std::int64_t run_id);
  // Called when the run's task has ended, after its own writes.
  void remove(std::int64_t run_id);
  // The live run ids as a JSON array.
  [[nodiscard]] std::string ids_json() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::int64_t> ids_;
};

// Marks every active run without a live task failed as interrupted. Returns the statement's
// error (the database still refuses writes) or success.
Status<> fail_orphaned_runs(db::Connection& connection, const LiveRuns& live);
Status<> fail_orphaned_runs(db::DbState& db, const LiveRuns& live);

}  // namespace zelqor::runs
