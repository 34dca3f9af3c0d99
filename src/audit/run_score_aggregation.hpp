#pragma once

// The category scores of a site-crawl run, folded from its analysed pages' sub-scores.

#include <cstdint>
#include <vector>

#include "audit/scores.hpp"
#include "settings/scoring_weights.hpp"

namespace zelqor::audit {

// In 32-bit floats, sums in page order: seo, generative and aeo from the pages' means (aeo over
// the pages that have each sub-score, 50 when none has), local from the best page's values (50
// when no page has one). Each is clamped and truncated; duplicate title and content groups then
// cost seo 3 and 8 points each, 20 at most. Overall is the integer mean of the categories.
PageScores aggregate_run_scores(const std::vector<ScoreBreakdown>& breakdowns, const settings::ScoringWeights& weights,
                                bool local_applicable, std::uint32_t duplicate_title_groups,
                                std::uint32_t duplicate_content_groups);

}  // namespace zelqor::audit
