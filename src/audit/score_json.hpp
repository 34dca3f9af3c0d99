#pragma once

// The JSON forms of the scores, as the page reads them: keys in field order, null for an absent
// value, and null as the whole value when there are no scores.

#include <optional>

#include <nlohmann/json.hpp>

#include "audit/scores.hpp"

namespace zelqor::audit {

// {"seo":..,"local":..,"generative":..,"aeo":..,"overall":..}, or null.
nlohmann::ordered_json page_scores_json(const std::optional<PageScores>& scores);

// The twelve sub-scores keyed by field name in field order, or null for a page without them.
nlohmann::ordered_json score_breakdown_json(const std::optional<ScoreBreakdown>& breakdown);

}  // namespace zelqor::audit
