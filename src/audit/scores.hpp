#pragma once

// The scores of a page: twelve sub-scores from the page's facts, and the category scores that
// the user's weights fold them into. Every score is an integer from 0 to 100.

#include <cstdint>
#include <optional>
#include <string_view>

#include "crawler/parsed_page.hpp"

namespace zelqor::audit {

// What score_page reads of one page and its fetch. The page is borrowed.
struct PageContext {
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> x_robots_tag;
  std::uint64_t response_ms = 0;
  std::uint64_t html_bytes = 0;
  const crawler::ParsedPage& page;
  std::uint16_t status_code = 0;
  bool is_https = false;    // the final URL's scheme is exactly "https"
  bool redirected = false;  // requested and final URL serialise differently
};

// The twelve sub-scores, in stored and JSON order. The local values are cleared when local
// scoring does not apply to the run.
struct ScoreBreakdown {
  std::uint8_t seo_technical = 0;
  std::uint8_t seo_on_page = 0;
  std::uint8_t seo_content = 0;
  std::optional<std::uint8_t> local_nap;
  std::optional<std::uint8_t> local_schema;
  std::optional<std::uint8_t> local_relevance;
  std::uint8_t generative_extractability = 0;
  std::uint8_t generative_entity_clarity = 0;
  std::uint8_t generative_source_quality = 0;
  std::optional<std::uint8_t> aeo_schema;
  std::optional<std::uint8_t> aeo_answer_patterns;
  std::optional<std::uint8_t> aeo_entity_coverage;

  friend bool operator==(const ScoreBreakdown&, const ScoreBreakdown&) = default;
};

// The category scores of a page or a run.
struct PageScores {
  std::uint8_t seo = 0;
  std::optional<std::uint8_t> local;       // absent when local scoring does not apply
  std::optional<std::uint8_t> generative;  // always present in what combine_scores produces
  std::uint8_t aeo = 0;
  std::uint8_t overall = 0;

  friend bool operator==(const PageScores&, const PageScores&) = default;
};

}  // namespace zelqor::audit
