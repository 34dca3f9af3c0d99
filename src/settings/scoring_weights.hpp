#pragma once

// The user's weights of the weighted sub-scores. Part of the stored settings record; the page and
// run scoring read them. Defaults are the nearest 32-bit floats to the decimal values.

namespace zelqor::settings {

struct ScoringWeights {
  float seo_technical = 0.4F;
  float seo_on_page = 0.35F;
  float seo_content = 0.25F;
  float local_nap = 0.4F;
  float local_schema = 0.3F;
  float local_relevance = 0.3F;
  float aeo_schema = 0.35F;
  float aeo_answer_patterns = 0.4F;
  float aeo_entity_coverage = 0.25F;

  friend bool operator==(const ScoringWeights&, const ScoringWeights&) = default;
};

}  // namespace zelqor::settings
