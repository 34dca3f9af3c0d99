// The constant and filled-in texts of the page findings.

#include "audit/page_findings.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "audit/page_fixtures.hpp"

namespace zelqor::audit {
namespace {

using testing::alternates_fixture;
using testing::broken_fixture;

struct RuleConstants {
  FindingCategory category;
  FindingSeverity severity;
  const char* title;
};

using enum FindingCategory;
using enum FindingSeverity;

const std::map<std::string, RuleConstants> kRuleConstants = {
    {"SOURCE_EXTRACTION_LIMIT", {Technical, Info, "Source extraction reached a safety boundary"}},
    {"HTTP_STATUS", {Technical, Critical, "Page returned an error status"}},
    {"URL_REDIRECTED", {Technical, Info, "Audited URL redirects"}},
    {"RESPONSE_SLOW", {Technical, Warning, "HTML response was slow during this audit"}},
    {"HTML_OVERSIZED", {Technical, Warning, "HTML document is unusually large"}},
    {"CONTENT_TYPE_MISSING", {Technical, Info, "HTTP content type is not declared"}},
    {"INDEXING_BLOCKED", {Technical, Critical, "Robots metadata blocks indexing"}},
    {"HTML_LANG_MISSING", {Technical, Warning, "Document language is not declared"}},
    {"CHARSET_MISSING", {Technical, Info, "Character encoding is not declared"}},
    {"CHARSET_CONFLICT", {Technical, Warning, "HTML and response character encodings disagree"}},
    {"HTTPS_MISSING", {Technical, Critical, "Page is not served over HTTPS"}},
    {"TITLE_MISSING", {Seo, Critical, "Page title is missing"}},
    {"TITLE_LENGTH", {Seo, Warning, "Page title length needs attention"}},
    {"META_DESCRIPTION_MISSING", {Seo, Warning, "Meta description is missing"}},
    {"META_DESCRIPTION_LENGTH", {Seo, Info, "Meta description length needs attention"}},
    {"CANONICAL_MISSING", {Technical, Info, "Canonical URL is not declared"}},
    {"CANONICAL_INVALID", {Technical, Warning, "Canonical URL is not absolute"}},
    {"H1_MISSING", {Seo, Warning, "Primary heading is missing"}},
    {"H1_MULTIPLE", {Seo, Info, "Multiple primary headings found"}},
    {"HEADING_HIERARCHY", {Seo, Warning, "Heading hierarchy skips a level"}},
    {"VIEWPORT_MISSING", {Technical, Warning, "Mobile viewport is not configured"}},
    {"IMAGE_ALT_MISSING", {Seo, Warning, "Images are missing alternative text"}},
    {"INTERNAL_LINKS_MISSING", {Seo, Warning, "No internal links were found"}},
    {"LINK_TEXT_MISSING", {Seo, Warning, "Links lack descriptive text"}},
    {"CLIENT_RENDERED_SUSPECTED",
     {Technical, Warning, "Critical content may depend on client rendering"}},
    {"CONTENT_THIN", {Seo, Warning, "Main content provides limited topical depth"}},
    {"OPEN_GRAPH_INCOMPLETE", {Seo, Info, "Open Graph metadata is incomplete"}},
    {"STRUCTURED_DATA_INVALID", {Aeo, Critical, "Some JSON-LD blocks are invalid JSON"}},
    {"SCHEMA_ID_MISSING", {Aeo, Info, "Structured entities lack stable identifiers"}},
    {"STRUCTURED_DATA_MISSING", {Aeo, Warning, "No JSON-LD structured data found"}},
    {"ANSWER_STRUCTURE_MISSING", {Aeo, Warning, "No question-led answer sections were detected"}},
    {"FAQ_SCHEMA_OPPORTUNITY",
     {Aeo, Info, "Question-and-answer content is not described as FAQ"}},
    {"ENTITY_CONTEXT_LIMITED",
     {Generative, Info, "Entity context may be too limited for reliable answers"}},
    {"ANSWER_FORMAT_LIMITED", {Aeo, Info, "Content lacks structured answer formats"}},
    {"EXTERNAL_EVIDENCE_MISSING", {Generative, Info, "No external supporting references were found"}},
    {"SOURCE_PROVENANCE_MISSING", {Generative, Info, "Source ownership and authorship are unclear"}},
    {"NAP_SCHEMA_INCOMPLETE", {Local, Warning, "LocalBusiness contact signals are incomplete"}},
    {"SERVICE_AREA_MISSING", {Local, Info, "Service area is not declared"}},
    {"LOCAL_PROFILES_MISSING", {Local, Info, "Local entity is not connected to official profiles"}},
    {"GEO_COORDINATES_MISSING", {Local, Info, "Business coordinates are not declared"}},
    {"LOCAL_ENTITY_NOT_DECLARED", {Local, Info, "No LocalBusiness entity was detected"}},
};

std::map<std::string, Finding> by_code(const std::vector<Finding>& findings) {
  std::map<std::string, Finding> indexed;
  for (const Finding& finding : findings) {
    indexed.emplace(finding.code, finding);
  }
  return indexed;
}

TEST(PageFindingTexts, EveryRuleCarriesItsCategorySeverityAndTitle) {
  std::set<std::string> checked;
  for (const auto& fixture : {broken_fixture(), alternates_fixture()}) {
    for (const Finding& finding : page_findings(fixture.finding_input())) {
      SCOPED_TRACE(finding.code);
      const auto constants = kRuleConstants.find(finding.code);
      ASSERT_NE(constants, kRuleConstants.end());
      EXPECT_EQ(finding.category, constants->second.category);
      EXPECT_EQ(finding.severity, constants->second.severity);
      EXPECT_EQ(finding.title, constants->second.title);
      EXPECT_FALSE(finding.detail.empty());
      EXPECT_FALSE(finding.recommendation.empty());
      checked.insert(finding.code);
    }
  }
  // The two fixtures fire disjoint rules that together cover the whole table.
  std::set<std::string> all_codes;
  for (const auto& [code, constants] : kRuleConstants) {
    all_codes.insert(code);
  }
  EXPECT_EQ(checked, all_codes);
}

struct FilledText {
  const char* code;
  std::optional<std::string> detail;  // checked when set
  std::optional<std::string> evidence;
};

void expect_texts(const std::vector<Finding>& findings, const std::vector<FilledText>& expected) {
  const auto indexed = by_code(findings);
  for (const FilledText& text : expected) {
    SCOPED_TRACE(text.code);
    const auto found = indexed.find(text.code);
    ASSERT_NE(found, indexed.end());
    if (text.detail) {
      EXPECT_EQ(found->second.detail, *text.detail);
    }
    EXPECT_EQ(found->second.evidence, text.evidence);
  }
}

TEST(PageFindingTexts, BrokenPageTemplatesAreFilledWithItsValues) {
  const auto fixture = broken_fixture();
  expect_texts(
      page_findings(fixture.finding_input()),
      {
          {"SOURCE_EXTRACTION_LIMIT", std::nullopt,
           "Link extraction stopped at the 5000-link safety limit.\nBody text extraction stopped "
           "at the 250,000-character audit limit."},
          {"HTTP_STATUS",
           "HTTP 404 can prevent or reduce crawling, indexing, and answer-engine retrieval.",
           "http://broken.example/new"},
          {"URL_REDIRECTED", std::nullopt, "http://broken.example/old → http://broken.example/new"},
          // 3.25 s is an exact binary tie: printf rounds it to the even digit.
          {"RESPONSE_SLOW",
           "Fetching the HTML took approximately 3.2 seconds. Slow origin responses delay "
           "crawling and rendering.",
           "Observed fetch duration: 3250 ms"},
          // 1,703,936 bytes are exactly 1.625 MB, again a tie.
          {"HTML_OVERSIZED", std::nullopt, "HTML size: 1.62 MB"},
          {"CONTENT_TYPE_MISSING", std::nullopt, std::nullopt},
          {"INDEXING_BLOCKED", std::nullopt, "HTML robots: noindex, nofollow; X-Robots-Tag: noarchive"},
          {"HTTPS_MISSING", std::nullopt, "http://broken.example/new"},
          {"TITLE_MISSING", std::nullopt, std::nullopt},
          {"HEADING_HIERARCHY", std::nullopt, "H2: 0; H3: 1"},
          {"IMAGE_ALT_MISSING", "3 of 4 images have empty or missing alt text.", std::nullopt},
          {"LINK_TEXT_MISSING",
           "2 links have no visible text or accessible label, limiting context for users and "
           "crawlers.",
           "Links without text or labels: 2"},
          {"CLIENT_RENDERED_SUSPECTED", std::nullopt,
           "Source words: 40; scripts: 5; application mount marker: present"},
          {"CONTENT_THIN",
           "Approximately 40 words were detected. Thin pages often leave key intent, evidence, and "
           "entity relationships unexplained.",
           "Approximate body word count: 40"},
          {"OPEN_GRAPH_INCOMPLETE", std::nullopt, "og:title: missing; og:description: missing"},
          {"ANSWER_STRUCTURE_MISSING", std::nullopt, "Question-form H2/H3 headings found: 0"},
          {"ENTITY_CONTEXT_LIMITED", std::nullopt, "Approximate body word count: 40"},
          {"EXTERNAL_EVIDENCE_MISSING", std::nullopt, std::nullopt},
      });
}

TEST(PageFindingTexts, AlternatesPageTemplatesAreFilledWithItsValues) {
  const auto fixture = alternates_fixture();
  expect_texts(
      page_findings(fixture.finding_input()),
      {
          {"CHARSET_CONFLICT", std::nullopt, "HTML charset: utf-8; HTTP charset: ISO-8859-1"},
          {"TITLE_LENGTH",
           "The title is 8 characters; very short titles lack context and long titles are likely "
           "to be truncated or rewritten.",
           "8 characters: Plumbing"},
          {"META_DESCRIPTION_LENGTH",
           "The description is 19 characters; short descriptions miss context and long "
           "descriptions may be truncated.",
           "19 characters: Emergency plumbing."},
          {"CANONICAL_INVALID", std::nullopt, "/services"},
          {"H1_MULTIPLE",
           "The page contains 2 H1 elements, which weakens the visual and semantic hierarchy.",
           "Plumbing | Emergency repairs"},
          {"STRUCTURED_DATA_INVALID", std::nullopt, "1 of 2 JSON-LD blocks parsed successfully."},
          {"SCHEMA_ID_MISSING", std::nullopt, std::nullopt},
          {"FAQ_SCHEMA_OPPORTUNITY",
           "2 question-form headings were found, but no FAQPage schema was detected.",
           "Question-form headings found: 2"},
          {"ANSWER_FORMAT_LIMITED", std::nullopt, "Lists: 0; tables: 0"},
          {"NAP_SCHEMA_INCOMPLETE", std::nullopt, "address: present; telephone: missing"},
          {"SERVICE_AREA_MISSING", std::nullopt, std::nullopt},
      });
}

TEST(PageFindingTexts, RecommendationsKeepTheirQuotesDashesAndTheFinalUrl) {
  const auto broken = by_code(page_findings(broken_fixture().finding_input()));
  EXPECT_EQ(broken.at("CANONICAL_MISSING").recommendation,
            "Add <link rel=\"canonical\" href=\"http://broken.example/new\"> in the document head "
            "and keep that URL consistent with redirects, sitemaps, and internal links.");
  EXPECT_EQ(broken.at("VIEWPORT_MISSING").recommendation,
            "Add <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"> to the "
            "document head, then verify the page at narrow widths.");
  EXPECT_EQ(broken.at("IMAGE_ALT_MISSING").recommendation,
            "Add concise alt text to informative images that communicates their purpose in "
            "context. Keep alt=\"\" only for genuinely decorative images.");
  EXPECT_EQ(broken.at("TITLE_MISSING").recommendation,
            "Add one unique <title> that leads with the page's primary topic and clearly "
            "differentiates this page. Target 10–70 characters.");
  EXPECT_EQ(broken.at("H1_MISSING").recommendation,
            "Add one visible H1 near the start of the main content. Make it specific to the page "
            "and consistent with—without copying—the title.");
  EXPECT_EQ(broken.at("ANSWER_STRUCTURE_MISSING").recommendation,
            "Turn important user intents into descriptive H2 or H3 questions. Follow each with a "
            "direct 1–2 sentence answer, then add evidence, caveats, steps, or examples.");
}

}  // namespace
}  // namespace zelqor::audit
