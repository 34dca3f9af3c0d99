// Rules 23-29: how well answer and generative engines can read, extract and attribute the page.
// Structured data is judged by block counts and substring tests on the lower-cased JSON-LD text.

#include "audit/page_rules.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "audit/page_thresholds.hpp"

namespace zelqor::audit {
namespace {

using enum FindingCategory;
using enum FindingSeverity;

// Two or more question headings count as FAQ-like content, so a page with a single question
// heading is never told to add FAQPage schema.
constexpr std::size_t kFaqQuestionMinimum = 2;

// Names that declare who stands behind the content; a local business counts as an organization.
constexpr std::array<JsonLdName, 4> kProvenanceMarkers = {JsonLdName::Author, JsonLdName::Publisher,
                                                         JsonLdName::Organization, JsonLdName::LocalBusiness};

// Each identity supplies the code, category, severity and title that make_finding attaches to a
// finding; the explanation, advice and optional evidence come from each call site.
constexpr RuleIdentity kStructuredDataInvalid{"STRUCTURED_DATA_INVALID", Aeo, Critical,
                                              "Some JSON-LD blocks are invalid JSON"};
constexpr RuleIdentity kSchemaIdMissing{"SCHEMA_ID_MISSING", Aeo, Info,
                                        "Structured entities lack stable identifiers"};
constexpr RuleIdentity kStructuredDataMissing{"STRUCTURED_DATA_MISSING", Aeo, Warning,
                                              "No JSON-LD structured data found"};
constexpr RuleIdentity kAnswerStructureMissing{"ANSWER_STRUCTURE_MISSING", Aeo, Warning,
                                               "No question-led answer sections were detected"};
constexpr RuleIdentity kFaqSchemaOpportunity{
    "FAQ_SCHEMA_OPPORTUNITY", Aeo, Info, "Question-and-answer content is not described as FAQ"};
constexpr RuleIdentity kEntityContextLimited{
    "ENTITY_CONTEXT_LIMITED", Generative, Info,
    "Entity context may be too limited for reliable answers"};
constexpr RuleIdentity kAnswerFormatLimited{"ANSWER_FORMAT_LIMITED", Aeo, Info,
                                            "Content lacks structured answer formats"};
constexpr RuleIdentity kExternalEvidenceMissing{"EXTERNAL_EVIDENCE_MISSING", Generative, Info,
                                                "No external supporting references were found"};
constexpr RuleIdentity kSourceProvenanceMissing{"SOURCE_PROVENANCE_MISSING", Generative, Info,
                                                "Source ownership and authorship are unclear"};

// With no JSON-LD blocks it reports only STRUCTURED_DATA_MISSING and stops, so the invalid and @id
// checks never fire on such a page. With 3 blocks of which 2 parse, it reports "2 of 3 JSON-LD
// blocks parsed successfully." and may still add SCHEMA_ID_MISSING.
void check_structured_data(const PageSignals& signals, std::vector<Finding>& findings) {
  if (signals.json_ld_blocks == 0) {
    findings.push_back(make_finding(
        kStructuredDataMissing,
        "Explicit schema helps search and answer systems resolve the page's entities, content "
        "type, and relationships.",
        "Add valid JSON-LD for the page's real content type and primary entity—for example "
        "Organization, LocalBusiness, Article, Product, Service, or FAQPage. Include only claims "
        "visible on the page and validate the markup."));
    return;
  }
  if (signals.valid_json_ld_blocks < signals.json_ld_blocks) {
    findings.push_back(make_finding(
        kStructuredDataInvalid,
        "Invalid JSON-LD cannot be reliably parsed, so its entity and relationship signals may be "
        "discarded.",
        "Fix the JSON syntax, make sure every block has an appropriate @context and @type, and "
        "then validate the rendered page with the Schema.org validator and with rich-result "
        "tooling.",
        fmt::format("{} of {} JSON-LD blocks parsed successfully.", signals.valid_json_ld_blocks,
                    signals.json_ld_blocks)));
  }
  // This is checked even when some blocks are invalid, so one page can receive both findings from
  // this check.
  if (!signals.json_ld_mentions(JsonLdName::Id)) {
    findings.push_back(make_finding(
        kSchemaIdMissing,
        "Without stable @id values, systems have less explicit evidence that entities described "
        "across pages are the same thing.",
        "Assign absolute fragment-based @id values to primary entities and reuse them when "
        "referencing the same organization, person, service, or webpage."));
  }
}

// There are three outcomes. No question headings gives ANSWER_STRUCTURE_MISSING. One heading, or
// any FAQPage mention, gives nothing. Two or more headings without FAQPage give
// FAQ_SCHEMA_OPPORTUNITY; with 3 headings its text reads "3 question-form headings were found, but
// no FAQPage schema was detected."
void check_answer_structure(const PageSignals& signals, std::vector<Finding>& findings) {
  if (signals.question_count == 0) {
    findings.push_back(make_finding(
        kAnswerStructureMissing,
        "Answer engines favor passages with a clear question, a direct response, and supporting "
        "context that can be extracted independently.",
        "Turn important user intents into descriptive H2 or H3 questions. Follow each with a "
        "direct 1–2 sentence answer, then add evidence, caveats, steps, or examples.",
        "Question-form H2/H3 headings found: 0"));
    return;
  }
  if (signals.question_count < kFaqQuestionMinimum || signals.json_ld_mentions(JsonLdName::FaqPage)) {
    return;
  }
  findings.push_back(make_finding(
      kFaqSchemaOpportunity,
      fmt::format("{} question-form headings were found, but no FAQPage schema was detected.",
                  signals.question_count),
      "If these sections are genuine visible FAQs, add FAQPage JSON-LD whose questions and "
      "answers exactly match the page. Do not add FAQ schema to promotional or hidden content.",
      fmt::format("Question-form headings found: {}", signals.question_count)));
}

// Rules 26 and 27 split on one word-count threshold: short pages lack context, longer ones may
// lack extractable formats.
void check_content_form(const PageFindingInput& input, const PageSignals& signals,
                        std::vector<Finding>& findings) {
  // Below the threshold only ENTITY_CONTEXT_LIMITED is reported and lists and tables are not
  // checked. At or above it, a single list or a single table is enough to pass.
  if (signals.word_count < kSubstantialContentWords) {
    findings.push_back(make_finding(
        kEntityContextLimited,
        "Short copy can omit the attributes, relationships, qualifications, and evidence an "
        "answer engine needs to cite the page confidently.",
        "Name the primary entity unambiguously, explain what it is and who it serves, connect it "
        "to related concepts, and support important claims with dates, authorship, sources, or "
        "first-party evidence.",
        fmt::format("Approximate body word count: {}", signals.word_count)));
    return;
  }
  if (input.page.list_count > 0 || input.page.table_count > 0) {
    return;
  }
  // This is reached only at or above the word threshold with no list and no table, which is what
  // the fixed evidence text states.
  findings.push_back(make_finding(
      kAnswerFormatLimited,
      "Dense prose is harder to extract for steps, comparisons, requirements, and concise answer "
      "passages.",
      "Where warranted, express sequential actions as lists and genuine comparisons as accessible "
      "tables. Keep a direct prose answer before supporting structure.",
      "Lists: 0; tables: 0"));
}

// Any external link suppresses this finding, whatever it points to, and the finding carries no
// evidence text.
void check_external_evidence(const PageFindingInput& input, std::vector<Finding>& findings) {
  if (!input.page.external_links.empty()) {
    return;
  }
  findings.push_back(make_finding(
      kExternalEvidenceMissing,
      "Consequential factual claims are easier to trust and verify when they point to "
      "authoritative primary evidence.",
      "Cite authoritative primary sources for material claims, statistics, standards, and "
      "definitions. Link directly to the evidence and keep citations current."));
}

void check_provenance(const PageFindingInput& input, const PageSignals& signals,
                      std::vector<Finding>& findings) {
  // A visible author is enough on its own. Otherwise any JSON-LD mention of author, publisher,
  // organization or local business counts, and any_of stops at the first match.
  const bool declared = input.page.has_author ||
                        std::any_of(kProvenanceMarkers.begin(), kProvenanceMarkers.end(),
                                    [&](JsonLdName marker) {
                                      return signals.json_ld_mentions(marker);
                                    });
  if (declared) {
    return;
  }
  findings.push_back(make_finding(
      kSourceProvenanceMissing,
      "Retrieval systems have less evidence for evaluating and attributing claims when no "
      "accountable author, publisher, or primary organization is declared.",
      "Identify the responsible author or organization visibly, connect it to stable structured "
      "entities, and include reviewed publication or modification dates where freshness "
      "matters."));
}

}  // namespace

// Findings are appended after whatever the vector already holds, in the order of these calls. The
// structured-data check can add two findings and each other check at most one, so a page gains at
// most six.
void append_answer_findings(const PageFindingInput& input, const PageSignals& signals,
                            std::vector<Finding>& findings) {
  check_structured_data(signals, findings);
  check_answer_structure(signals, findings);
  check_content_form(input, signals, findings);
  check_external_evidence(input, findings);
  check_provenance(input, signals, findings);
}

}  // namespace zelqor::audit
