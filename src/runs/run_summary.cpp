/*
 * Builds a run's score set from nullable stored columns and writes a RunSummary as a JSON object
 * whose keys follow assignment order.
 */
#include "runs/run_summary.hpp"

#include "audit/score_json.hpp"
#include "runs/json_fields.hpp"

namespace zelqor::runs {

std::uint8_t stored_score(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::optional<std::uint8_t> stored_score(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return stored_score(*value);
}

std::optional<audit::PageScores> run_scores(const StoredRunScores& stored, bool local_applicable) {
  // seo, aeo and overall must all be stored, or the run has no scores. generative is kept as
  // stored. local is dropped unless the run is local-applicable, even when a value is stored.
  if (!stored.seo || !stored.aeo || !stored.overall) return std::nullopt;
  return audit::PageScores{
      .seo = stored_score(*stored.seo),
      .local = local_applicable ? stored_score(stored.local) : std::optional<std::uint8_t>(),
      .generative = stored_score(stored.generative),
      .aeo = stored_score(*stored.aeo),
      .overall = stored_score(*stored.overall),
  };
}

void to_json(nlohmann::ordered_json& json, const RunSummary& run) {
  // Resetting to an empty object discards whatever json held, and ordered_json then keeps the keys
  // in the order assigned below.
  json = nlohmann::ordered_json::object();
  json["id"] = run.id;
  json["target_id"] = run.target_id;
  json["target_url"] = run.target_url;
  json["mode"] = audit::audit_mode_json(run.mode);
  json["local_applicable"] = run.local_applicable;
  json["status"] = run.status;
  json["created_at"] = run.created_at;
  json["completed_at"] = value_or_null(run.completed_at);
  json["scores"] = audit::page_scores_json(run.scores);
  json["owner_sub"] = value_or_null(run.owner_sub);
}

}  // namespace zelqor::runs
