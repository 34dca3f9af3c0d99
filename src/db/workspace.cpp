#include "db/workspace.hpp"

#include "db/migrations.hpp"
#include "db/recovery.hpp"
#include "db/schema.hpp"

namespace zelqor::db {

Result<Connection> open_workspace_database(const std::filesystem::path& data_dir) {
  Connection connection = ZQ_TRY(Connection::open(data_dir / kWorkspaceFileName));
  ZQ_TRY_STATUS(connection.set_busy_timeout(kBusyTimeoutMs));
  ZQ_TRY_STATUS(connection.execute_batch(kConnectionPragmas));
  ZQ_TRY_STATUS(connection.execute_batch(kReadPragmas));
  ZQ_TRY_STATUS(create_schema(connection));
  ZQ_TRY_STATUS(run_migrations(connection));
  ZQ_TRY_STATUS(recover_interrupted_work(connection));
  return connection;
}

}  // namespace zelqor::db
