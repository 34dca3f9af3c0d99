/*
 * Tests combine_scores, which turns a ScoreBreakdown and ScoringWeights into the category scores
 * of one page, and page_scores_json, which serialises them. The cases pin down the arithmetic:
 * weighted sums are computed in 32-bit floats, clamped to 0..100 and truncated. Absent sub-scores
 * count as 50, and there is a local score only when local checks apply. Generative is the
 * truncated mean of its three parts, and overall is the integer mean of the categories present.
 * Extreme weights such as overflow, infinities and NaN must still give a score from 0 to 100.
 */
#include "audit/score_combination.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "audit/score_json.hpp"

namespace zelqor::audit {
namespace {

// Sets only the three SEO sub-scores; the casts narrow to uint8, so callers keep the values within
// 0..100.
ScoreBreakdown breakdown_of(int seo_t, int seo_o, int seo_c) {
  ScoreBreakdown b;
  b.seo_technical = static_cast<std::uint8_t>(seo_t);
  b.seo_on_page = static_cast<std::uint8_t>(seo_o);
  b.seo_content = static_cast<std::uint8_t>(seo_c);
  return b;
}

TEST(CombineScores, WeightedSumsIn32BitFloatsAreClampedAndTruncated) {
  const settings::ScoringWeights defaults;
  // In double precision these sums fall just below the integer and would truncate one lower.
  EXPECT_EQ(combine_scores(breakdown_of(0, 25, 25), defaults, false).seo, 15);
  // Under the default weights, 100, 100 and 90 yield 97 only because the sum is taken in float.
  EXPECT_EQ(combine_scores(breakdown_of(100, 100, 90), defaults, false).seo, 97);

  ScoreBreakdown aeo;
  aeo.aeo_schema = 45;
  aeo.aeo_answer_patterns = 25;
  aeo.aeo_entity_coverage = 25;
  // The AEO sub-scores 45, 25 and 25 combine to 32 under the default weights.
  EXPECT_EQ(combine_scores(aeo, defaults, false).aeo, 32);

  // Absent sub-scores count as 50.
  ScoreBreakdown absent;
  EXPECT_EQ(combine_scores(absent, defaults, true).local, 50);
  EXPECT_EQ(combine_scores(absent, defaults, true).aeo, 50);
  // Without local checks there is no local score at all, not even the default of 50.
  EXPECT_EQ(combine_scores(absent, defaults, false).local, std::nullopt);
}

TEST(CombineScores, GenerativeIsTheTruncatedMeanAndOverallDropsTheRemainder) {
  ScoreBreakdown b = breakdown_of(100, 100, 90);
  b.generative_extractability = 80;
  b.generative_entity_clarity = 80;
  b.generative_source_quality = 81;
  // (80 + 80 + 81) / 3 is 80.33, truncated to 80.
  EXPECT_EQ(combine_scores(b, settings::ScoringWeights{}, false).generative, 80);

  // seo 97, generative 70, aeo 71: 238 / 3 = 79.
  b.generative_extractability = 70;
  b.generative_entity_clarity = 70;
  b.generative_source_quality = 70;
  b.aeo_schema = 71;
  b.aeo_answer_patterns = 71;
  b.aeo_entity_coverage = 71;
  // These weights sum to 1, so three AEO sub-scores of 71 combine to exactly 71.
  settings::ScoringWeights weights;
  weights.aeo_schema = 0.25F;
  weights.aeo_answer_patterns = 0.5F;
  weights.aeo_entity_coverage = 0.25F;
  const PageScores scores = combine_scores(b, weights, false);
  EXPECT_EQ(scores, (PageScores{.seo = 97, .local = std::nullopt, .generative = 70, .aeo = 71,
                                .overall = 79}));
  // Keys follow the field order, and an absent local score is written as null.
  EXPECT_EQ(page_scores_json(scores).dump(),
            R"({"seo":97,"local":null,"generative":70,"aeo":71,"overall":79})");

  // With local: four categories.
  b.local_nap = 60;
  b.local_schema = 60;
  b.local_relevance = 60;
  // (97 + 60 + 70 + 71) / 4 is 298 / 4, which truncates to 74.
  EXPECT_EQ(combine_scores(b, weights, true).overall, (97 + 60 + 70 + 71) / 4);
}

// Every weight is applied to sub-scores of 90. For example, 2.0 gives 2.0 × 90 × 3 = 540, clamped
// to 100, and -0.5 gives -135, clamped to 0.
TEST(CombineScores, UnusualWeightsStayInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    float weight;
    int seo;
  } cases[] = {
      {"2.0 each clamps to 100", 2.0F, 100},
      {"a finite weight whose sum overflows to infinity clamps to 100", 3e38F, 100},
      {"infinity clamps to 100", inf, 100},
      {"negative gives 0", -0.5F, 0},
      {"negative infinity gives 0", -inf, 0},
      {"NaN gives 0", nan, 0},
      {"zero gives 0", 0.0F, 0},
  };
  for (const auto& c : cases) {
    settings::ScoringWeights weights;
    // The same weight goes to all three parts, so the clamp acts on their sum rather than on one
    // product.
    weights.seo_technical = weights.seo_on_page = weights.seo_content = c.weight;
    weights.local_nap = weights.local_schema = weights.local_relevance = c.weight;
    const PageScores scores = combine_scores(breakdown_of(90, 90, 90), weights, true);
    EXPECT_EQ(scores.seo, c.seo) << c.name;
    // The local weights match the SEO weights and the local sub-scores are absent, so each counts
    // 50 instead of 90; the extreme weights still drive local to the same bound as SEO.
    EXPECT_EQ(scores.local, c.seo) << c.name;
  }
  // Infinities of both signs add up to NaN, which has no side to clamp to.
  settings::ScoringWeights opposed;
  // 90 × 3e38 exceeds the largest float, so each product overflows to an infinity of its own sign;
  // seo_content keeps its default weight.
  opposed.seo_technical = 3e38F;
  opposed.seo_on_page = -3e38F;
  EXPECT_EQ(combine_scores(breakdown_of(90, 90, 90), opposed, false).seo, 0);
}

}  // namespace
}  // namespace zelqor::audit
