/*
 * Sets runs matching kRunIsActiveSql to the interrupted failure text and pending or running
 * discoveries to failed with kInterruptedDiscoveryDetail, both stamped with the current time, then
 * calls discard_unfinished_saves.
 */
#include "db/recovery.hpp"

#include <string>

#include "db/run_status_text.hpp"
#include "db/unfinished_save.hpp"

namespace zelqor::db {

Status<> recover_interrupted_work(Connection& connection) {
  ZQ_TRY(connection.execute(
      std::string("UPDATE runs SET status = ?1, completed_at = datetime('now') WHERE ") + std::string(kRunIsActiveSql),
      kInterruptedRunStatus));
  ZQ_TRY(connection.execute(
      "UPDATE backlink_discoveries SET status = 'failed', completed_at = datetime('now'), detail = ?1 "
      "WHERE status IN ('pending', 'running')",
      kInterruptedDiscoveryDetail));
  return discard_unfinished_saves(connection);
}

}  // namespace zelqor::db
