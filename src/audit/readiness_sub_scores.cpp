// Sub-scores of local-business identity and of answer- and generative-engine readiness, all
// read from the page's structured data and content shape.

#include "audit/sub_scores.hpp"

#include <algorithm>
#include <initializer_list>

#include "audit/page_thresholds.hpp"

namespace zelqor::audit {
namespace {

constexpr int kFullScore = 100;
// From this many body words on, a page earns the top depth base of 50 in the source-quality score.
constexpr std::size_t kDeepWords = 600;

// Adds a flat 10 when earned and caps the sum at 100, so 95 with the bonus gives 100, not 105. Any
// score from 0 to 100 therefore stays within the uint8_t range.
std::uint8_t with_bonus(int score, bool earned) {
  return static_cast<std::uint8_t>(std::min(score + (earned ? 10 : 0), kFullScore));
}

bool any_mentioned(const PageSignals& signals, std::initializer_list<JsonLdName> names) {
  return std::any_of(names.begin(), names.end(), [&](JsonLdName name) { return signals.json_ld_mentions(name); });
}

}  // namespace

// Steps by how much of the business's identity the JSON-LD shows. Without a local-business type
// the score is 20. With the type, both address and telephone give 100, one of the two gives 60 and
// neither gives 30.
std::uint8_t local_nap_score(const EntitySignals& entities) {
  if (!entities.local_business) {
    return 20;
  }
  if (entities.address && entities.telephone) {
    return 100;
  }
  return (entities.address || entities.telephone) ? 60 : 30;
}

std::uint8_t local_schema_score(const PageSignals& signals) {
  if (signals.entities.local_business) {
    return 100;
  }
  // Any parsed block earns the middle step even when it names no local business.
  return signals.valid_json_ld_blocks > 0 ? 50 : 20;
}

std::uint8_t local_relevance_score(const EntitySignals& entities) {
  if (entities.area_served && entities.same_as && entities.geo) {
    return 100;
  }
  if (entities.area_served) {
    return 80;
  }
  return entities.local_business ? 60 : 25;
}

// A single block that fails to parse holds the score at 45 even when the others are valid. For
// example, 3 blocks with 2 valid give 45, while all blocks valid give 80, or 100 when an "@id" key
// appears.
std::uint8_t aeo_schema_score(const PageSignals& signals) {
  if (signals.json_ld_blocks == 0) {
    return 20;
  }
  if (signals.valid_json_ld_blocks < signals.json_ld_blocks) {
    return 45;
  }
  return signals.json_ld_mentions(JsonLdName::Id) ? 100 : 80;
}

std::uint8_t aeo_answer_patterns_score(const crawler::ParsedPage& page,
                                       const PageSignals& signals) {
  const std::size_t questions = signals.question_count;
  // Questions map 0→25, 1→60, 2–3→80 and 4 or more→100. A list or a table adds the bonus, so 2
  // questions and one table give 90.
  const int score = questions == 0 ? 25 : questions == 1 ? 60 : questions <= 3 ? 80 : kFullScore;
  return with_bonus(score, page.list_count > 0 || page.table_count > 0);
}

std::uint8_t aeo_entity_coverage_score(const crawler::ParsedPage& page,
                                       const PageSignals& signals) {
  return with_bonus(content_ladder_score(signals.word_count), !page.external_links.empty());
}

// Builds on the answer-patterns score, so 90 there and 300 or more body words reach 100.
std::uint8_t generative_extractability_score(std::uint8_t answer_patterns,
                                             const PageSignals& signals) {
  return with_bonus(answer_patterns, signals.word_count >= kSubstantialContentWords);
}

std::uint8_t generative_entity_clarity_score(std::uint8_t aeo_schema, const PageSignals& signals) {
  return with_bonus(aeo_schema, signals.entities.same_as);
}

std::uint8_t generative_source_quality_score(const crawler::ParsedPage& page,
                                             const PageSignals& signals) {
  // Unlike the provenance rule, a local-business type alone is not provenance here.
  const bool provenance =
      page.has_author || any_mentioned(signals, {JsonLdName::Author, JsonLdName::Publisher, JsonLdName::Organization});
  const bool dated = page.has_date || any_mentioned(signals, {JsonLdName::DatePublished, JsonLdName::DateModified});
  // The base is set by depth: under 300 words gives 20, under 600 words gives 40, and anything
  // longer gives 50. Each further signal adds to it, so 700 words with external links, a citation,
  // provenance and a date sum to exactly 100.
  int score = signals.word_count < kSubstantialContentWords ? 20 : signals.word_count < kDeepWords ? 40 : 50;
  score += page.external_links.empty() ? 0 : 20;
  score += page.citation_count > 0 ? 10 : 0;
  score += provenance ? 10 : 0;
  score += dated ? 10 : 0;
  return static_cast<std::uint8_t>(std::min(score, kFullScore));
}

}  // namespace zelqor::audit
