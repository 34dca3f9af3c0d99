/*
 * Loads a site's link totals with two queries under one database lock: first the four page link
 * sums of the latest done run the subject may see, then the backlink counts by status. A failure
 * of the first query is ignored and leaves its fields 0; a failure of the second is returned.
 * Counts are read through low_32_bits.
 */
#include "backlinks/link_insights.hpp"

#include "backlinks/row_values.hpp"
#include "runs/run_access.hpp"

namespace zelqor::backlinks {
namespace {

// A NULL sum (no rows) reads as 0.
Result<std::uint32_t> read_count(const db::Statement& row, int index) {
  // SUM over no rows is NULL, which reads as 0; a count of 4294967301 (2^32 + 5) reads as 5.
  return low_32_bits(ZQ_TRY(row.read_optional_int64(index)).value_or(0));
}

Status<> read_link_totals(db::Connection& connection, std::int64_t target_id,
                          const std::optional<std::string>& subject, LinkInsights& insights) {
  auto row = ZQ_TRY(connection.query(
      "SELECT COALESCE(SUM(p.internal_links), 0), COALESCE(SUM(p.external_links), 0), "
      "COALESCE(SUM(p.unique_internal_links), 0), COALESCE(SUM(p.unique_external_links), 0) "
      "FROM pages p WHERE p.run_id = "
      "(SELECT MAX(r.id) FROM runs r WHERE r.target_id = ?1 AND r.status = 'done' AND " +
          runs::visible_run_condition("r", 2) + ")",
      target_id, subject));
  if (!ZQ_TRY(row.step())) return AppError::database("Query returned no rows");
  LinkInsights totals;
  totals.internal_links = ZQ_TRY(read_count(row, 0));
  totals.external_links = ZQ_TRY(read_count(row, 1));
  totals.unique_internal_links = ZQ_TRY(read_count(row, 2));
  totals.unique_external_links = ZQ_TRY(read_count(row, 3));
  // Copied out only after all four reads succeed, so a failed read leaves every link total at 0
  // rather than only some.
  insights = totals;
  return {};
}

}  // namespace

Result<LinkInsights> load_link_insights(db::DbState& db, std::int64_t target_id,
                                        const std::optional<std::string>& subject) {
  auto guard = ZQ_TRY(db.lock());
  LinkInsights insights;
  // Link totals are a courtesy: whatever keeps them from being read leaves them 0.
  (void)read_link_totals(guard.connection(), target_id, subject, insights);

  auto row = ZQ_TRY(guard->query(
      "SELECT COUNT(*), SUM(CASE WHEN status = 'live' THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN status = 'nofollow' THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN status IN ('missing', 'unreachable') THEN 1 ELSE 0 END) "
      "FROM backlinks WHERE target_id = ?1",
      target_id));
  if (!ZQ_TRY(row.step())) return AppError::database("Query returned no rows");
  insights.backlinks_total = ZQ_TRY(read_count(row, 0));
  insights.backlinks_live = ZQ_TRY(read_count(row, 1));
  insights.backlinks_nofollow = ZQ_TRY(read_count(row, 2));
  insights.backlinks_missing = ZQ_TRY(read_count(row, 3));
  return insights;
}

void to_json(nlohmann::ordered_json& json, const LinkInsights& insights) {
  // ordered_json keeps keys in insertion order, so the reply lists them in this order.
  json = nlohmann::ordered_json::object();
  json["internal_links"] = insights.internal_links;
  json["external_links"] = insights.external_links;
  json["unique_internal_links"] = insights.unique_internal_links;
  json["unique_external_links"] = insights.unique_external_links;
  json["backlinks_total"] = insights.backlinks_total;
  json["backlinks_live"] = insights.backlinks_live;
  json["backlinks_nofollow"] = insights.backlinks_nofollow;
  json["backlinks_missing"] = insights.backlinks_missing;
}

}  // namespace zelqor::backlinks
