#pragma once

// Folding a page's sub-scores into its category scores under the user's weights.

#include "audit/scores.hpp"
#include "settings/scoring_weights.hpp"

namespace zelqor::audit {

// Category scores in 32-bit floating point, in the order the formulas are written, each clamped
// to 0-100 and truncated; an absent sub-score counts as 50. Overall is the integer mean of the
// categories (three, or four with local).
PageScores combine_scores(const ScoreBreakdown& breakdown, const settings::ScoringWeights& weights,
                          bool local_applies);

}  // namespace zelqor::audit
