#include "db/recovery.hpp"

namespace zelqor::db {

Status<> recover_interrupted_work(Connection& connection) {
  ZQ_TRY(connection.execute(
      "UPDATE runs SET status = ?1, completed_at = datetime('now') "
      "WHERE status IN ('pending', 'scoring') OR status LIKE 'crawling:%' OR status LIKE 'analyzing:%'",
      kInterruptedRunStatus));
  ZQ_TRY(connection.execute(
      "UPDATE backlink_discoveries SET status = 'failed', completed_at = datetime('now'), detail = ?1 "
      "WHERE status IN ('pending', 'running')",
      kInterruptedDiscoveryDetail));
  return {};
}

}  // namespace zelqor::db
