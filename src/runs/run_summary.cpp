#include "runs/run_summary.hpp"

#include "audit/score_json.hpp"

namespace zelqor::runs {
namespace {

std::uint8_t low_byte(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::optional<std::uint8_t> optional_low_byte(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return low_byte(*value);
}

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<audit::PageScores> run_scores(const StoredRunScores& stored, bool local_applicable) {
  if (!stored.seo || !stored.aeo || !stored.overall) return std::nullopt;
  return audit::PageScores{
      .seo = low_byte(*stored.seo),
      .local = local_applicable ? optional_low_byte(stored.local) : std::optional<std::uint8_t>(),
      .generative = optional_low_byte(stored.generative),
      .aeo = low_byte(*stored.aeo),
      .overall = low_byte(*stored.overall),
  };
}

void to_json(nlohmann::ordered_json& json, const RunSummary& run) {
  json = nlohmann::ordered_json::object();
  json["id"] = run.id;
  json["target_id"] = run.target_id;
  json["target_url"] = run.target_url;
  json["mode"] = audit::audit_mode_json(run.mode);
  json["local_applicable"] = run.local_applicable;
  json["status"] = run.status;
  json["created_at"] = run.created_at;
  json["completed_at"] = text_or_null(run.completed_at);
  json["scores"] = audit::page_scores_json(run.scores);
  json["owner_sub"] = text_or_null(run.owner_sub);
}

}  // namespace zelqor::runs
