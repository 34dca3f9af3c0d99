/*
 * Folds the per-page sub-scores of a site crawl into one set of run category scores. The private
 * helpers each reduce one sub-score field, chosen by a pointer to member, over all pages into a
 * float. Required fields use a plain mean; optional fields use either the mean of present values
 * or the best present value. aggregate_run_scores passes those floats to the same weighted_score
 * and truncated_score that score a single page. It then subtracts a capped duplicate penalty from
 * seo and averages the categories into overall.
 */
#include "audit/run_score_aggregation.hpp"

#include <algorithm>
#include <optional>

#include "audit/score_combination.hpp"

namespace zelqor::audit {
namespace {

constexpr float kAbsentSubScore = 50.0F;
constexpr std::uint64_t kTitleGroupPenalty = 3;
constexpr std::uint64_t kContentGroupPenalty = 8;
constexpr std::uint64_t kMaxDuplicatePenalty = 20;

using RequiredScore = std::uint8_t ScoreBreakdown::*;
using OptionalScore = std::optional<std::uint8_t> ScoreBreakdown::*;

// Σ x / n over every page.
float mean(const std::vector<ScoreBreakdown>& pages, RequiredScore field) {
  float sum = 0.0F;
  for (const ScoreBreakdown& page : pages) sum += static_cast<float>(page.*field);
  // Divides by the page count, so an empty vector would give 0/0; aggregate_run_scores calls it
  // only when the vector is non-empty.
  return sum / static_cast<float>(pages.size());
}

// The mean of the present values, or 50 when no page has one.
float mean_of_present(const std::vector<ScoreBreakdown>& pages, OptionalScore field) {
  float sum = 0.0F;
  float present = 0.0F;
  for (const ScoreBreakdown& page : pages) {
    if (!(page.*field)) continue;
    sum += static_cast<float>(*(page.*field));
    present += 1.0F;
  }
  // Absent values neither add to the sum nor count: values 80, absent, 60 give 140 / 2 = 70.
  return present == 0.0F ? kAbsentSubScore : sum / present;
}

// The largest present value, or 50 when no page has one.
float best_present(const std::vector<ScoreBreakdown>& pages, OptionalScore field) {
  std::optional<std::uint8_t> best;
  for (const ScoreBreakdown& page : pages) {
    // The strictly-greater test keeps the first of equal values; with values absent, 40, 90 the
    // result is 90.
    if (page.*field && (!best || *(page.*field) > *best)) best = page.*field;
  }
  return best ? static_cast<float>(*best) : kAbsentSubScore;
}

}  // namespace

PageScores aggregate_run_scores(const std::vector<ScoreBreakdown>& breakdowns, const settings::ScoringWeights& w,
                                bool local_applicable, std::uint32_t duplicate_title_groups,
                                std::uint32_t duplicate_content_groups) {
  std::uint8_t seo = 0;
  std::uint8_t local = 0;
  std::uint8_t generative = 0;
  std::uint8_t aeo = 0;
  // With no pages every category stays 0, and overall becomes 0 as well, since the penalty step
  // cannot lower a seo of 0.
  if (!breakdowns.empty()) {
    seo = weighted_score(mean(breakdowns, &ScoreBreakdown::seo_technical), w.seo_technical,
                         mean(breakdowns, &ScoreBreakdown::seo_on_page), w.seo_on_page,
                         mean(breakdowns, &ScoreBreakdown::seo_content), w.seo_content);
    // Each local sub-score takes its best page value on its own, so the three values may come from
    // different pages.
    local = weighted_score(best_present(breakdowns, &ScoreBreakdown::local_nap), w.local_nap,
                           best_present(breakdowns, &ScoreBreakdown::local_schema), w.local_schema,
                           best_present(breakdowns, &ScoreBreakdown::local_relevance), w.local_relevance);
    const float extractability = mean(breakdowns, &ScoreBreakdown::generative_extractability);
    const float entity_clarity = mean(breakdowns, &ScoreBreakdown::generative_entity_clarity);
    const float source_quality = mean(breakdowns, &ScoreBreakdown::generative_source_quality);
    // Generative is the unweighted mean of its three field means, divided by 3 just as
    // combine_scores does for one page.
    generative = truncated_score((extractability + entity_clarity + source_quality) / 3.0F);
    aeo = weighted_score(mean_of_present(breakdowns, &ScoreBreakdown::aeo_schema), w.aeo_schema,
                         mean_of_present(breakdowns, &ScoreBreakdown::aeo_answer_patterns), w.aeo_answer_patterns,
                         mean_of_present(breakdowns, &ScoreBreakdown::aeo_entity_coverage), w.aeo_entity_coverage);
  }

  // The arithmetic runs in 64 bits from the uint64 constants. Example: 2 title groups and 1
  // content group cost 3*2 + 8*1 = 14 points; 4 title and 2 content groups would cost 28, capped
  // to 20.
  const std::uint64_t penalty =
      std::min(kTitleGroupPenalty * duplicate_title_groups + kContentGroupPenalty * duplicate_content_groups,
               kMaxDuplicatePenalty);
  // Subtraction stops at zero instead of wrapping: a seo of 15 with a penalty of 20 gives 0.
  seo = static_cast<std::uint8_t>(seo > penalty ? seo - penalty : 0);

  PageScores scores;
  scores.seo = seo;
  scores.generative = generative;
  scores.aeo = aeo;
  // Summed as unsigned so that three or four values of up to 100 cannot wrap a uint8.
  unsigned total = unsigned{seo} + unsigned{generative} + unsigned{aeo};
  if (local_applicable) {
    scores.local = local;
    // Integer division truncates: 70 + 65 + 80 + 71 = 286, and 286 / 4 gives 71.
    scores.overall = static_cast<std::uint8_t>((total + local) / 4);
  } else {
    scores.overall = static_cast<std::uint8_t>(total / 3);
  }
  return scores;
}

}  // namespace zelqor::audit
