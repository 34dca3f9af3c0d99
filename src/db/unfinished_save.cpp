#include "db/unfinished_save.hpp"

#include <array>
#include <limits>
#include <vector>

namespace zelqor::db {
namespace {

// The run's rows, those that point at a page first. Each statement takes at most ?2 rows. (The
// evidence row is written in the same transaction that ends the save, so no unfinished save has
// one.)
constexpr std::array<std::string_view, 4> kDiscardStatements = {
    "DELETE FROM findings WHERE id IN (SELECT id FROM findings WHERE run_id = ?1 LIMIT ?2)",
    "DELETE FROM page_links WHERE id IN (SELECT id FROM page_links WHERE run_id = ?1 LIMIT ?2)",
    "DELETE FROM page_scores WHERE page_id IN "
    "(SELECT s.page_id FROM pages p JOIN page_scores s ON s.page_id = p.id WHERE p.run_id = ?1 LIMIT ?2)",
    "DELETE FROM pages WHERE id IN (SELECT id FROM pages WHERE run_id = ?1 LIMIT ?2)",
};

// Foreign-key checks off for the span of a discard. Deleting a page makes SQLite look for rows
// that point at it, and findings and links are indexed by run, not by page: with the checks on,
// every deleted page would cost a scan of both tables across every run. The discard removes the
// pointing rows itself, first. The pragma has no effect inside a transaction, so this is made
// before the transaction begins and ends after it is over.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Connection& connection) : connection_(connection) {
    (void)connection_.execute_batch("PRAGMA foreign_keys=OFF");
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff() { (void)connection_.execute_batch("PRAGMA foreign_keys=ON"); }

 private:
  Connection& connection_;
};

}  // namespace

Status<> mark_save_unfinished(Connection& connection, std::int64_t run_id) {
  ZQ_TRY(connection.execute("INSERT INTO checkpoints (run_id, stage, data) VALUES (?1, ?2, '')", run_id,
                            kUnfinishedSaveStage));
  return {};
}

Status<> mark_save_finished(Connection& connection, std::int64_t run_id) {
  ZQ_TRY(connection.execute("DELETE FROM checkpoints WHERE run_id = ?1 AND stage = ?2", run_id,
                            kUnfinishedSaveStage));
  return {};
}

Result<bool> has_unfinished_save(Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query(
      "SELECT EXISTS (SELECT 1 FROM checkpoints WHERE run_id = ?1 AND stage = ?2)", run_id, kUnfinishedSaveStage));
  if (!ZQ_TRY(rows.step())) return false;
  return ZQ_TRY(rows.read_bool(0));
}

Result<bool> discard_unfinished_save_step(Connection& connection, std::int64_t run_id, std::int64_t max_rows) {
  const ForeignKeysOff checks_off(connection);
  Transaction transaction = ZQ_TRY(connection.begin_transaction());
  std::int64_t left = max_rows;
  for (const std::string_view statement : kDiscardStatements) {
    left -= ZQ_TRY(connection.execute(statement, run_id, left));
    if (left <= 0) {
      ZQ_TRY_STATUS(transaction.commit());
      return false;
    }
  }
  ZQ_TRY_STATUS(mark_save_finished(connection, run_id));
  ZQ_TRY_STATUS(transaction.commit());
  return true;
}

Status<> discard_unfinished_saves(Connection& connection) {
  std::vector<std::int64_t> runs;
  {
    auto rows = ZQ_TRY(connection.query("SELECT DISTINCT run_id FROM checkpoints WHERE stage = ?1",
                                        kUnfinishedSaveStage));
    while (ZQ_TRY(rows.step())) runs.push_back(ZQ_TRY(rows.read_int64(0)));
  }
  for (const std::int64_t run_id : runs) {
    ZQ_TRY(discard_unfinished_save_step(connection, run_id, std::numeric_limits<std::int64_t>::max()));
  }
  return {};
}

}  // namespace zelqor::db
