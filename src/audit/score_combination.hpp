#pragma once

// Folding a page's sub-scores into its category scores under the user's weights.

#include <cstdint>

#include "audit/scores.hpp"
#include "settings/scoring_weights.hpp"

namespace zelqor::audit {

// A weighted score as stored: clamped to 0-100 and truncated toward zero, an infinity (a sum that
// overflowed) included. Only NaN has no side to clamp to; it counts as 0.
std::uint8_t truncated_score(float value);

// truncated_score of (w1 * s1 + w2 * s2) + w3 * s3, evaluated in exactly this order in 32-bit floats.
std::uint8_t weighted_score(float w1, float s1, float w2, float s2, float w3, float s3);

// Category scores in 32-bit floating point, in the order the formulas are written, each clamped
// to 0-100 and truncated; an absent sub-score counts as 50. Overall is the integer mean of the
// categories (three, or four with local).
PageScores combine_scores(const ScoreBreakdown& breakdown, const settings::ScoringWeights& weights,
                          bool local_applies);

}  // namespace zelqor::audit
