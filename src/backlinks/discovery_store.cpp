/*
 * Wraps each backlink-discovery statement in a function that takes the database lock, runs the
 * statement and maps a missing row to an error. The commands use insert_pending_discovery,
 * latest_discovery and cancel_discovery. The crawl uses the rest: status checks and progress
 * writes, a frontier insert and update per candidate, backlink counts per batch, then completion
 * or failure. The crawl's writes share the row with cancel_discovery, so the status filter in each
 * UPDATE decides which one wins.
 */
#include "backlinks/discovery_store.hpp"

#include <fmt/format.h>

#include "backlinks/row_values.hpp"

namespace zelqor::backlinks {

Result<std::int64_t> insert_pending_discovery(db::DbState& db, std::int64_t target_id, std::uint32_t max_pages) {
  auto guard = ZQ_TRY(db.lock());
  // A failed lookup counts as a missing target and is reported as AuditNotFound, not as a database
  // error.
  const bool target_exists = [&]() -> Result<bool> {
    auto row = ZQ_TRY(guard->query("SELECT id FROM targets WHERE id = ?1", target_id));
    return row.step();
  }().value_or(false);
  if (!target_exists) return AppError::audit_not_found();

  auto active = ZQ_TRY(guard->query(
      "SELECT COUNT(*) FROM backlink_discoveries WHERE target_id = ?1 AND status IN ('pending', 'running')",
      target_id));
  // COUNT(*) returns one row, so no row at all is treated as a database error.
  if (!ZQ_TRY(active.step())) return AppError::database("Query returned no rows");
  if (ZQ_TRY(active.read_int64(0)) > 0) return AppError::crawl(std::string(kDiscoveryRunningMessage));

  // The check and the insert run under the same guard, so no other locked statement can slip a
  // discovery in between them.
  ZQ_TRY(guard->execute("INSERT INTO backlink_discoveries (target_id, max_pages) VALUES (?1, ?2)", target_id,
                        max_pages));
  // Read while the lock is still held, so the id belongs to this insert.
  return guard->last_insert_rowid();
}

Result<std::optional<BacklinkDiscovery>> latest_discovery(db::DbState& db, std::int64_t target_id) {
  auto guard = ZQ_TRY(db.lock());
  auto row = ZQ_TRY(guard->query(
      fmt::format("SELECT {} FROM backlink_discoveries WHERE target_id = ?1 ORDER BY id DESC LIMIT 1",
                  kDiscoveryColumns),
      target_id));
  // A target with no discovery yet gives an empty optional, not an error.
  if (!ZQ_TRY(row.step())) return std::optional<BacklinkDiscovery>();
  return std::optional<BacklinkDiscovery>(ZQ_TRY(discovery_row(row)));
}

Status<> cancel_discovery(db::DbState& db, std::int64_t discovery_id) {
  auto guard = ZQ_TRY(db.lock());
  // A row already done, failed or cancelled matches nothing, and the call still succeeds.
  ZQ_TRY(guard->execute(
      "UPDATE backlink_discoveries SET status = 'cancelled', completed_at = datetime('now'), detail = ?1 "
      "WHERE id = ?2 AND status IN ('pending', 'running')",
      kCancelledDetail, discovery_id));
  return {};
}

Result<std::string> discovery_status_text(db::DbState& db, std::int64_t discovery_id) {
  auto guard = ZQ_TRY(db.lock());
  auto row = ZQ_TRY(guard->query("SELECT status FROM backlink_discoveries WHERE id = ?1", discovery_id));
  if (!ZQ_TRY(row.step())) return AppError::database("Query returned no rows");
  return row.read_text(0);
}

Status<> update_discovery_progress(db::DbState& db, std::int64_t discovery_id, std::uint32_t pages,
                                   std::uint32_t sources) {
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY(guard->execute(
      "UPDATE backlink_discoveries SET status = ?1, pages_scanned = ?2, sources_found = ?3, detail = ?4 "
      "WHERE id = ?5 AND status != 'cancelled'",
      "running", pages, sources, std::nullopt, discovery_id));
  return {};
}

Status<> complete_discovery(db::DbState& db, std::int64_t discovery_id, std::uint32_t pages, std::uint32_t sources,
                            std::string_view detail) {
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY(guard->execute(
      "UPDATE backlink_discoveries SET status = 'done', pages_scanned = ?1, sources_found = ?2, "
      "completed_at = datetime('now'), detail = ?3 WHERE id = ?4 AND status != 'cancelled'",
      pages, sources, detail, discovery_id));
  return {};
}

void fail_discovery(db::DbState& db, std::int64_t discovery_id, const AppError& error) {
  auto guard = db.lock();
  if (!guard.ok()) return;
  // A failure to record the failure leaves the row to the next start's recovery.
  (void)(*guard)->execute(
      "UPDATE backlink_discoveries SET status = 'failed', completed_at = datetime('now'), detail = ?1 "
      "WHERE id = ?2 AND status != 'cancelled'",
      error.stored_failure_text(), discovery_id);
}

Result<std::uint32_t> count_discovered_backlinks(db::DbState& db, std::int64_t target_id) {
  auto guard = ZQ_TRY(db.lock());
  auto row = ZQ_TRY(
      guard->query("SELECT COUNT(*) FROM backlinks WHERE target_id = ?1 AND origin = 'discovered'", target_id));
  if (!ZQ_TRY(row.step())) return AppError::database("Query returned no rows");
  return low_32_bits(ZQ_TRY(row.read_int64(0)));
}

Status<> insert_frontier_url(db::DbState& db, std::int64_t discovery_id, const std::string& url, std::uint8_t depth) {
  auto guard = ZQ_TRY(db.lock());
  // OR IGNORE turns a conflicting insert into a no-op rather than an error.
  ZQ_TRY(guard->execute("INSERT OR IGNORE INTO backlink_frontier (discovery_id, url, depth) VALUES (?1, ?2, ?3)",
                        discovery_id, url, depth));
  return {};
}

Status<> update_frontier_status(db::DbState& db, std::int64_t discovery_id, const std::string& url,
                                std::string_view status, std::string_view detail) {
  auto guard = ZQ_TRY(db.lock());
  ZQ_TRY(guard->execute(
      "UPDATE backlink_frontier SET status = ?1, detail = NULLIF(?2, '') WHERE discovery_id = ?3 AND url = ?4", status,
      detail, discovery_id, url));
  return {};
}

Result<std::vector<url::Url>> load_discovery_seeds(db::DbState& db, std::int64_t target_id) {
  auto guard = ZQ_TRY(db.lock());
  auto rows = ZQ_TRY(guard->query(
      fmt::format("SELECT DISTINCT to_url FROM page_links WHERE link_type IN ('external', 'entity') AND run_id = "
                  "(SELECT MAX(id) FROM runs WHERE target_id = ?1 AND status = 'done') "
                  "LIMIT {}",
                  kSeedQueryLimit),
      target_id));
  std::vector<url::Url> seeds;
  while (true) {
    const auto has_row = rows.step();
    // A failed step ends the reading with the seeds gathered so far, not with an error.
    if (!has_row.ok() || !*has_row) break;
    const auto text = rows.read_text(0);
    // A failed read moves on to the next step instead of failing the load.
    if (!text.ok()) continue;
    if (auto seed = url::Url::parse(*text); seed.ok()) seeds.push_back(std::move(seed).value());
  }
  return seeds;
}

}  // namespace zelqor::backlinks
