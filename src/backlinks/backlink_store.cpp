/*
 * Reads target roots and reads and writes the backlinks table, each function under a single hold
 * of the database lock. Both writers upsert on the pair (target_id, source_url).
 * store_checked_backlink then reads the row back under the same lock, so its reply shows exactly
 * what it wrote; store_discovered_backlink returns nothing.
 */
#include "backlinks/backlink_store.hpp"

#include <fmt/format.h>

namespace zelqor::backlinks {

Result<std::string> load_target_root(db::DbState& db, std::int64_t target_id) {
  auto guard = ZQ_TRY(db.lock());
  // The lambda gathers every query, step and read error into one Result so that all of them map to
  // AuditNotFound below. A lock failure happens outside the lambda and passes through unchanged.
  auto root = [&]() -> Result<std::string> {
    auto row = ZQ_TRY(guard->query("SELECT root_url FROM targets WHERE id = ?1", target_id));
    if (!ZQ_TRY(row.step())) return AppError::audit_not_found();
    return row.read_text(0);
  }();
  // Whatever keeps the target's root from being read means there is no target to work on.
  if (!root.ok()) return AppError::audit_not_found();
  return root;
}

Result<Backlink> store_checked_backlink(db::DbState& db, std::int64_t target_id, const std::string& source_url,
                                        const SourceCheck& check) {
  auto guard = ZQ_TRY(db.lock());
  // origin is not in the column list, so a new row takes the column's default and an update leaves
  // an existing origin alone. datetime('now') gives UTC text, which excluded.checked_at copies on
  // conflict.
  ZQ_TRY(guard->execute(
      "INSERT INTO backlinks (target_id, source_url, status, anchor_text, rel, http_status, detail, checked_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now')) "
      "ON CONFLICT(target_id, source_url) DO UPDATE SET status = excluded.status, "
      "anchor_text = excluded.anchor_text, rel = excluded.rel, http_status = excluded.http_status, "
      "detail = excluded.detail, checked_at = excluded.checked_at",
      target_id, source_url, stored_text(check.status), check.anchor_text, check.rel, check.http_status,
      check.detail));
  auto row = ZQ_TRY(guard->query(
      fmt::format("SELECT {} FROM backlinks WHERE target_id = ?1 AND source_url = ?2", kBacklinkColumns), target_id,
      source_url));
  // The row was just written under this lock, so finding none is a database error.
  if (!ZQ_TRY(row.step())) return AppError::database("Query returned no rows");
  return backlink_row(row);
}

Status<> store_discovered_backlink(db::DbState& db, std::int64_t target_id, const std::string& source_url,
                                   const SourceCheck& check) {
  auto guard = ZQ_TRY(db.lock());
  // Unlike the manual upsert, this one sets origin on both insert and update.
  ZQ_TRY(guard->execute(
      "INSERT INTO backlinks (target_id, source_url, status, anchor_text, rel, http_status, detail, origin, "
      "checked_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'discovered', datetime('now')) "
      "ON CONFLICT(target_id, source_url) DO UPDATE SET status = excluded.status, "
      "anchor_text = excluded.anchor_text, rel = excluded.rel, http_status = excluded.http_status, "
      "detail = excluded.detail, origin = 'discovered', checked_at = excluded.checked_at",
      target_id, source_url, stored_text(check.status), check.anchor_text, check.rel, check.http_status,
      check.detail));
  return {};
}

Result<std::vector<Backlink>> list_target_backlinks(db::DbState& db, std::int64_t target_id) {
  auto guard = ZQ_TRY(db.lock());
  // checked_at holds SQLite datetime text, which sorts chronologically as text; rows checked in
  // the same second fall back to id order.
  auto rows = ZQ_TRY(guard->query(
      fmt::format("SELECT {} FROM backlinks WHERE target_id = ?1 ORDER BY checked_at DESC, id DESC", kBacklinkColumns),
      target_id));
  std::vector<Backlink> backlinks;
  while (true) {
    const auto has_row = rows.step();
    // A failing step ends the list early instead of failing the call, and the rows read so far are
    // returned.
    if (!has_row.ok() || !*has_row) break;
    auto backlink = backlink_row(rows);
    if (backlink.ok()) backlinks.push_back(std::move(backlink).value());
  }
  return backlinks;
}

}  // namespace zelqor::backlinks
