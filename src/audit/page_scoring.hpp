#pragma once

// Scoring one page: its sub-scores, and their weighted combination into category scores.

#include "audit/scores.hpp"
#include "settings/scoring_weights.hpp"

namespace zelqor::audit {

// All twelve sub-scores of the page, local ones included; the caller clears those when local
// scoring does not apply.
ScoreBreakdown score_page(const PageContext& context);

// Category scores under the user's weights, in 32-bit floating point in the order the formulas
// are written; an absent sub-score counts as 50.
PageScores combine_scores(const ScoreBreakdown& breakdown, const settings::ScoringWeights& weights,
                          bool local_applies);

}  // namespace zelqor::audit
