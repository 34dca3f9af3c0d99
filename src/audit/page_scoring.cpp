/*
 * Scores a page by computing its signals once and feeding them, with the parsed page or the whole
 * context, to twelve sub-score functions gathered into one breakdown.
 */
#include "audit/page_scoring.hpp"

#include "audit/page_signals.hpp"
#include "audit/sub_scores.hpp"

namespace zelqor::audit {

ScoreBreakdown score_page(const PageContext& context) {
  // No score reads the Link header.
  return score_page(context, compute_page_signals(context.page, ResponseTexts{.content_type = context.content_type,
                                                                              .x_robots_tag = context.x_robots_tag}));
}

ScoreBreakdown score_page(const PageContext& context, const PageSignals& signals) {
  const crawler::ParsedPage& page = context.page;
  // These two are computed first because the extractability and entity-clarity scores take them as
  // inputs. The breakdown then reuses them instead of scoring them twice.
  const std::uint8_t answer_patterns = aeo_answer_patterns_score(page, signals);
  const std::uint8_t schema = aeo_schema_score(signals);
  return ScoreBreakdown{
      .seo_technical = seo_technical_score(context, signals),
      .seo_on_page = seo_on_page_score(page, signals),
      .seo_content = content_ladder_score(signals.word_count),
      .local_nap = local_nap_score(signals.entities),
      .local_schema = local_schema_score(signals),
      .local_relevance = local_relevance_score(signals.entities),
      .generative_extractability = generative_extractability_score(answer_patterns, signals),
      .generative_entity_clarity = generative_entity_clarity_score(schema, signals),
      .generative_source_quality = generative_source_quality_score(page, signals),
      .aeo_schema = schema,
      .aeo_answer_patterns = answer_patterns,
      .aeo_entity_coverage = aeo_entity_coverage_score(page, signals),
  };
}

}  // namespace zelqor::audit
