/*
 * Turns one page's twelve sub-scores into its category scores. The seo, local and aeo categories
 * each go through weighted_score, which sums the weight-times-score products in a fixed order and
 * hands the float to truncated_score for clamping and truncation. Generative is instead the plain
 * mean of its three sub-scores. Absent optional sub-scores enter the sums as 50, and overall is
 * the integer mean of whichever categories were produced.
 */
#include "audit/score_combination.hpp"

#include <cmath>

namespace zelqor::audit {
namespace {

constexpr float kAbsentSubScore = 50.0F;
constexpr float kMaxScore = 100.0F;

float sub_score_value(std::optional<std::uint8_t> sub_score) {
  // An absent local or aeo sub-score enters its weighted sum as the value 50.
  return sub_score ? static_cast<float>(*sub_score) : kAbsentSubScore;
}

}  // namespace

// Clamps to 0-100 and truncates toward zero: a sum that overflowed to an infinity is clamped like
// any other. Only NaN (infinities of both signs added) has no side to clamp to; it counts as 0.
std::uint8_t truncated_score(float value) {
  if (std::isnan(value) || value < 0.0F) return 0;
  if (value > kMaxScore) return static_cast<std::uint8_t>(kMaxScore);
  // Truncation, not rounding: 79.9 gives 79, and 100.0 exactly passes through as 100.
  return static_cast<std::uint8_t>(value);
}

std::uint8_t weighted_score(float w1, float s1, float w2, float s2, float w3, float s3) {
  const float first_two = w1 * s1 + w2 * s2;
  const float third = w3 * s3;
  return truncated_score(first_two + third);
}

PageScores combine_scores(const ScoreBreakdown& b, const settings::ScoringWeights& w,
                          bool local_applies) {
  PageScores scores;
  scores.seo = weighted_score(w.seo_technical, static_cast<float>(b.seo_technical), w.seo_on_page,
                        static_cast<float>(b.seo_on_page), w.seo_content,
                        static_cast<float>(b.seo_content));
  if (local_applies) {
    scores.local = weighted_score(w.local_nap, sub_score_value(b.local_nap), w.local_schema,
                            sub_score_value(b.local_schema), w.local_relevance,
                            sub_score_value(b.local_relevance));
  }
  const float generative_sum = static_cast<float>(b.generative_extractability) +
                               static_cast<float>(b.generative_entity_clarity) +
                               static_cast<float>(b.generative_source_quality);
  // Example: 70, 80 and 91 sum to 241; 241 / 3 is about 80.33, stored as 80.
  scores.generative = truncated_score(generative_sum / 3.0F);
  scores.aeo = weighted_score(w.aeo_schema, sub_score_value(b.aeo_schema), w.aeo_answer_patterns,
                        sub_score_value(b.aeo_answer_patterns), w.aeo_entity_coverage,
                        sub_score_value(b.aeo_entity_coverage));

  // generative was set just above, so dereferencing it here is valid.
  unsigned total = unsigned{scores.seo} + unsigned{*scores.generative} + unsigned{scores.aeo};
  unsigned categories = 3;
  if (scores.local) {
    total += *scores.local;
    ++categories;
  }
  // Example with local: seo 80, generative 60, aeo 70 and local 90 give 300 / 4 = 75; without
  // local, 80 + 60 + 70 = 210 and 210 / 3 = 70.
  scores.overall = static_cast<std::uint8_t>(total / categories);
  return scores;
}

}  // namespace zelqor::audit
