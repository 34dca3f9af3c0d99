#include "runs/run_comparison.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "audit/audit_mode.hpp"
#include "runs/json_fields.hpp"
#include "runs/row_reads.hpp"
#include "runs/run_access.hpp"
#include "runs/run_summary.hpp"

namespace zelqor::runs {
namespace {

struct BaselineRun {
  std::int64_t id = 0;
  std::string created_at;
  std::optional<audit::PageScores> scores;
};

// local_applicable and the five score columns (seo, geo, generative, aeo, overall) from `first` on.
Result<std::optional<audit::PageScores>> read_run_scores(const db::Statement& row, int first) {
  const bool local_applicable = ZQ_TRY(row.read_int64(first)) != 0;
  StoredRunScores stored;
  stored.seo = ZQ_TRY(row.read_optional_int64(first + 1));
  stored.local = ZQ_TRY(row.read_optional_int64(first + 2));
  stored.generative = ZQ_TRY(row.read_optional_int64(first + 3));
  stored.aeo = ZQ_TRY(row.read_optional_int64(first + 4));
  stored.overall = ZQ_TRY(row.read_optional_int64(first + 5));
  return run_scores(stored, local_applicable);
}

// The newest done run of the target below `run_id` that the caller may see. None when there is no
// such run. A run without an owner, or of the caller, is seen whatever its mode: the newest of
// those is found without sorting the site's runs, and only the runs above it (other accounts'
// runs, which their mode decides) are weighed one by one, newest first.
Result<std::optional<BaselineRun>> find_baseline(db::Connection& connection,
                                                 const std::optional<auth::StoredSession>& session,
                                                 std::int64_t target_id, std::int64_t run_id) {
  auto candidates = ZQ_TRY(connection.query(
      "SELECT id, created_at, local_applicable, score_seo, score_geo, score_generative, score_aeo, score_overall, "
      "mode, owner_sub FROM runs WHERE target_id = ?1 AND status = 'done' AND id < ?2 AND id >= IFNULL("
      "(SELECT MAX(id) FROM runs WHERE target_id = ?1 AND status = 'done' AND id < ?2 AND "
      "(owner_sub IS NULL OR owner_sub = ?3)), id) ORDER BY id DESC",
      target_id, run_id, session_subject(session)));
  while (ZQ_TRY(candidates.step())) {
    // An unreadable mode counts as a single page here, as in the run list.
    const RunAccess access{ZQ_TRY(candidates.read_optional_text(9)),
                           audit::read_audit_mode_text(ZQ_TRY(candidates.read_text(8))).value_or(audit::AuditMode{})};
    if (is_refused(session, access)) continue;
    BaselineRun baseline;
    baseline.id = ZQ_TRY(candidates.read_int64(0));
    baseline.created_at = ZQ_TRY(read_utf8_text(candidates, 1));
    baseline.scores = ZQ_TRY(read_run_scores(candidates, 2));
    return std::optional(std::move(baseline));
  }
  return std::optional<BaselineRun>();
}

// The distinct codes of a run's findings, those without a page included. A code that cannot be
// read as text is skipped; a failure while stepping ends the set there.
Result<std::set<std::string>> finding_codes(db::Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query("SELECT DISTINCT code FROM findings WHERE run_id = ?1", run_id));
  std::set<std::string> codes;
  while (rows.step().value_or(false)) {
    auto code = read_utf8_text(rows, 0);
    if (code.ok()) codes.insert(std::move(code).value());
  }
  return codes;
}

Result<std::int64_t> page_count(db::Connection& connection, std::int64_t run_id) {
  auto rows = ZQ_TRY(connection.query("SELECT COUNT(*) FROM pages WHERE run_id = ?1", run_id));
  if (!ZQ_TRY(rows.step())) return AppError::database("Query returned no rows");
  return rows.read_int64(0);
}

// The codes of `from` that `without` does not have, in byte order (the order of the sets).
std::vector<std::string> codes_only_in(const std::set<std::string>& from, const std::set<std::string>& without) {
  std::vector<std::string> codes;
  std::set_difference(from.begin(), from.end(), without.begin(), without.end(), std::back_inserter(codes));
  return codes;
}

std::int16_t difference(std::uint8_t current, std::uint8_t baseline) {
  return static_cast<std::int16_t>(static_cast<std::int16_t>(current) - static_cast<std::int16_t>(baseline));
}

std::optional<std::int16_t> difference(std::optional<std::uint8_t> current, std::optional<std::uint8_t> baseline) {
  if (!current || !baseline) return std::nullopt;
  return difference(*current, *baseline);
}

std::int32_t clamp_to_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Result<std::optional<RunComparison>> compare_with_baseline(db::Connection& connection,
                                                           const std::optional<auth::StoredSession>& session,
                                                           std::int64_t run_id) {
  using Reply = std::optional<RunComparison>;
  auto current = ZQ_TRY(connection.query(
      "SELECT target_id, local_applicable, score_seo, score_geo, score_generative, score_aeo, score_overall "
      "FROM runs WHERE id = ?1 AND status = 'done'",
      run_id));
  if (!ZQ_TRY(current.step())) return Reply();
  const std::int64_t target_id = ZQ_TRY(current.read_int64(0));
  const auto current_scores = ZQ_TRY(read_run_scores(current, 1));
  if (!current_scores) return Reply();

  const auto found = ZQ_TRY(find_baseline(connection, session, target_id, run_id));
  // A baseline without complete scores ends the comparison; no older run stands in for it.
  if (!found || !found->scores) return Reply();
  const BaselineRun& baseline = *found;
  const audit::PageScores& baseline_scores = *baseline.scores;

  const std::set<std::string> current_codes = ZQ_TRY(finding_codes(connection, run_id));
  const std::set<std::string> baseline_codes = ZQ_TRY(finding_codes(connection, baseline.id));
  const std::int64_t current_pages = ZQ_TRY(page_count(connection, run_id));
  const std::int64_t baseline_pages = ZQ_TRY(page_count(connection, baseline.id));

  RunComparison comparison;
  comparison.baseline_run_id = baseline.id;
  comparison.baseline_created_at = baseline.created_at;
  comparison.score_delta.seo = difference(current_scores->seo, baseline_scores.seo);
  comparison.score_delta.local = difference(current_scores->local, baseline_scores.local);
  comparison.score_delta.generative = difference(current_scores->generative, baseline_scores.generative);
  comparison.score_delta.aeo = difference(current_scores->aeo, baseline_scores.aeo);
  comparison.score_delta.overall = difference(current_scores->overall, baseline_scores.overall);
  comparison.pages_delta = clamp_to_i32(current_pages - baseline_pages);
  comparison.new_findings = codes_only_in(current_codes, baseline_codes);
  comparison.resolved_findings = codes_only_in(baseline_codes, current_codes);
  return Reply(std::move(comparison));
}

void to_json(nlohmann::ordered_json& json, const RunComparison& comparison) {
  nlohmann::ordered_json delta;
  auto& deltas = start_object(delta, 5);
  deltas.emplace_back("seo", comparison.score_delta.seo);
  deltas.emplace_back("local", value_or_null(comparison.score_delta.local));
  deltas.emplace_back("generative", value_or_null(comparison.score_delta.generative));
  deltas.emplace_back("aeo", comparison.score_delta.aeo);
  deltas.emplace_back("overall", comparison.score_delta.overall);

  auto& fields = start_object(json, 6);
  fields.emplace_back("baseline_run_id", comparison.baseline_run_id);
  fields.emplace_back("baseline_created_at", comparison.baseline_created_at);
  fields.emplace_back("score_delta", std::move(delta));
  fields.emplace_back("pages_delta", comparison.pages_delta);
  fields.emplace_back("new_findings", comparison.new_findings);
  fields.emplace_back("resolved_findings", comparison.resolved_findings);
}

}  // namespace zelqor::runs
