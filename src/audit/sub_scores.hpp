#pragma once

// The sub-score ladders of score_page, one function per sub-score, grouped by area.

#include <cstddef>
#include <cstdint>

#include "audit/page_signals.hpp"
#include "audit/scores.hpp"

namespace zelqor::audit {

// Classic search hygiene.
std::uint8_t seo_technical_score(const PageContext& context, const PageSignals& signals);
std::uint8_t seo_on_page_score(const crawler::ParsedPage& page, const PageSignals& signals);
// Maps a body word count to 25, 45, 65, 80 or 90.
std::uint8_t content_ladder_score(std::size_t word_count);

// Local-business identity.
std::uint8_t local_nap_score(const EntitySignals& entities);
std::uint8_t local_schema_score(const PageSignals& signals);
std::uint8_t local_relevance_score(const EntitySignals& entities);

// Answer-engine readiness.
std::uint8_t aeo_schema_score(const PageSignals& signals);
std::uint8_t aeo_answer_patterns_score(const crawler::ParsedPage& page, const PageSignals& signals);
std::uint8_t aeo_entity_coverage_score(const crawler::ParsedPage& page, const PageSignals& signals);

// Generative-engine readiness; the first two build on the answer-engine scores.
std::uint8_t generative_extractability_score(std::uint8_t answer_patterns,
                                             const PageSignals& signals);
std::uint8_t generative_entity_clarity_score(std::uint8_t aeo_schema, const PageSignals& signals);
std::uint8_t generative_source_quality_score(const crawler::ParsedPage& page,
                                             const PageSignals& signals);

}  // namespace zelqor::audit
