/*
 * Serialises PageScores and ScoreBreakdown into ordered_json objects, whose keys come out in
 * insertion order, so the assignment order below fixes the key order. Optional values pass through
 * score_or_null, so an absent score becomes a JSON null rather than a missing key. A missing
 * struct becomes null as the whole value.
 */
#include "audit/score_json.hpp"

#include <cstdint>

namespace zelqor::audit {
namespace {

nlohmann::ordered_json score_or_null(std::optional<std::uint8_t> score) {
  // A present score becomes a JSON number built from its uint8 value.
  return score ? nlohmann::ordered_json(*score) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json page_scores_json(const std::optional<PageScores>& scores) {
  if (!scores) {
    return nullptr;
  }
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  // Required scores are assigned directly; only local and generative can come out null.
  json["seo"] = scores->seo;
  json["local"] = score_or_null(scores->local);
  json["generative"] = score_or_null(scores->generative);
  json["aeo"] = scores->aeo;
  json["overall"] = scores->overall;
  return json;
}

nlohmann::ordered_json score_breakdown_json(const std::optional<ScoreBreakdown>& breakdown) {
  if (!breakdown) {
    return nullptr;
  }
  const ScoreBreakdown& b = *breakdown;
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  // The six required sub-scores are always numbers; only the three local and three aeo sub-scores
  // can be null.
  json["seo_technical"] = b.seo_technical;
  json["seo_on_page"] = b.seo_on_page;
  json["seo_content"] = b.seo_content;
  json["local_nap"] = score_or_null(b.local_nap);
  json["local_schema"] = score_or_null(b.local_schema);
  json["local_relevance"] = score_or_null(b.local_relevance);
  json["generative_extractability"] = b.generative_extractability;
  json["generative_entity_clarity"] = b.generative_entity_clarity;
  json["generative_source_quality"] = b.generative_source_quality;
  json["aeo_schema"] = score_or_null(b.aeo_schema);
  json["aeo_answer_patterns"] = score_or_null(b.aeo_answer_patterns);
  json["aeo_entity_coverage"] = score_or_null(b.aeo_entity_coverage);
  return json;
}

}  // namespace zelqor::audit
