/*
 * Checks aggregate_run_scores, which folds the per-page ScoreBreakdowns of a run into PageScores
 * using the scoring weights, a flag for whether local scoring applies, and the counts of duplicate
 * title and content groups. SEO is a weighted mean reduced by a duplicate penalty. Local takes
 * each sub-score's best page, while AEO and generative average the values present. Weighted sums
 * are truncated and clamped at zero, overall is the integer mean of the categories present, and an
 * empty page list gives zeros.
 */
#include "audit/run_score_aggregation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zelqor::audit {
namespace {

// The ints are narrowed to the uint8_t sub-scores, so callers pass values from 0 to 100.
ScoreBreakdown seo_page(int technical, int on_page, int content) {
  ScoreBreakdown b;
  b.seo_technical = static_cast<std::uint8_t>(technical);
  b.seo_on_page = static_cast<std::uint8_t>(on_page);
  b.seo_content = static_cast<std::uint8_t>(content);
  return b;
}

TEST(AggregateRunScores, SeoIsTheWeightedMeanTruncatedThenLosesTheDuplicatePenalty) {
  const settings::ScoringWeights weights;
  // Means 80, 80, 80 give 80 (0.4 + 0.35 + 0.25 of 80 in 32-bit floats).
  const std::vector<ScoreBreakdown> pages = {seo_page(70, 90, 80), seo_page(90, 70, 80)};
  struct Case {
    std::uint32_t title_groups;
    std::uint32_t content_groups;
    std::uint8_t seo;
  };
  // One title group and two content groups cost 19 points. The last three cases all land on 60, so
  // the penalty stops at 20 here.
  for (const Case& c : std::vector<Case>{{0, 0, 80}, {1, 2, 61}, {1, 3, 60}, {7, 0, 60}, {0, 100, 60}}) {
    SCOPED_TRACE(::testing::Message() << c.title_groups << " title, " << c.content_groups << " content groups");
    EXPECT_EQ(aggregate_run_scores(pages, weights, false, c.title_groups, c.content_groups).seo, c.seo);
  }
  // The penalty never takes seo below 0.
  EXPECT_EQ(aggregate_run_scores({seo_page(10, 10, 10)}, weights, false, 5, 5).seo, 0);
}

TEST(AggregateRunScores, WeightedValuesAreTruncatedNotRoundedAndNegativesBecomeZero) {
  settings::ScoringWeights weights;
  // With the other weights zeroed, SEO is just 80 times this weight, which shows truncation and
  // the clamp of a negative sum.
  weights.seo_technical = 0.999F;
  weights.seo_on_page = 0.0F;
  weights.seo_content = 0.0F;
  // 80 × 0.999 = 79.92: truncated to 79.
  EXPECT_EQ(aggregate_run_scores({seo_page(80, 0, 0)}, weights, false, 0, 0).seo, 79);
  weights.seo_technical = -1.0F;
  EXPECT_EQ(aggregate_run_scores({seo_page(80, 0, 0)}, weights, false, 0, 0).seo, 0);
}

TEST(AggregateRunScores, LocalIsTheBestPagesAndAeoTheMeanOfPresentValues) {
  const settings::ScoringWeights weights;
  ScoreBreakdown first;
  first.local_nap = 90;
  first.local_schema = 10;
  first.aeo_schema = 40;
  ScoreBreakdown second;
  second.local_nap = 30;
  second.local_schema = 70;
  second.aeo_schema = 80;
  second.aeo_answer_patterns = 20;
  // Local uses the best page per sub-score, 90 and 70, and 50 for a sub-score that no page has.
  // AEO averages only the values present and truncates 41.5 to 41.
  const PageScores scores = aggregate_run_scores({first, second}, weights, true, 0, 0);
  // local: 90 × 0.4 + 70 × 0.3 + 50 × 0.3 (no page has local_relevance) = 72.
  EXPECT_EQ(scores.local, 72);
  // aeo: mean 60 × 0.35 + mean 20 × 0.4 + 50 × 0.25 (no page has entity coverage) = 41.5.
  EXPECT_EQ(scores.aeo, 41);

  // No page has any local sub-score: 50 × (0.4 + 0.3 + 0.3).
  EXPECT_EQ(aggregate_run_scores({seo_page(1, 1, 1)}, weights, true, 0, 0).local, 50);
  // Local is present exactly when local scoring applies.
  EXPECT_EQ(aggregate_run_scores({first}, weights, false, 0, 0).local, std::nullopt);
}

// Generative averages each field over the pages, giving 90, 60 and 30.5, then takes their plain
// mean. Overall then averages SEO, generative, AEO and, when it applies, local.
TEST(AggregateRunScores, GenerativeIsTheUnweightedMeanAndOverallTheIntegerMeanOfTheCategories) {
  ScoreBreakdown a = seo_page(100, 100, 100);
  a.generative_extractability = 90;
  a.generative_entity_clarity = 60;
  a.generative_source_quality = 31;
  ScoreBreakdown b = a;
  b.generative_source_quality = 30;
  const PageScores without_local = aggregate_run_scores({a, b}, settings::ScoringWeights{}, false, 0, 0);
  // (90 + 60 + 30.5) / 3 = 60.17.
  EXPECT_EQ(without_local.generative, 60);
  // seo 100, generative 60, aeo 50: 210 / 3.
  EXPECT_EQ(without_local.overall, 70);
  // With local 50: 260 / 4 = 65.
  EXPECT_EQ(aggregate_run_scores({a, b}, settings::ScoringWeights{}, true, 0, 0).overall, 65);
}

// With no pages every category is 0, whatever the duplicate counts, and local is still absent when
// local scoring does not apply.
TEST(AggregateRunScores, WithoutAnalysedPagesEveryCategoryIsZero) {
  EXPECT_EQ(aggregate_run_scores({}, settings::ScoringWeights{}, true, 0, 0),
            (PageScores{.seo = 0, .local = 0, .generative = 0, .aeo = 0, .overall = 0}));
  EXPECT_EQ(aggregate_run_scores({}, settings::ScoringWeights{}, false, 2, 2),
            (PageScores{.seo = 0, .local = std::nullopt, .generative = 0, .aeo = 0, .overall = 0}));
}

}  // namespace
}  // namespace zelqor::audit
