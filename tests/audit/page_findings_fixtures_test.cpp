// The three fixture pages between them fire every one of the 41 page rules; their exact code
// lists, in rule order, and their scores under the default weights.

#include "audit/page_findings.hpp"

#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/page_scoring.hpp"
#include "audit/score_combination.hpp"
#include "audit/page_fixtures.hpp"

namespace zelqor::audit {
namespace {

using ::testing::ElementsAreArray;
using testing::alternates_fixture;
using testing::broken_fixture;
using testing::clean_fixture;

// Order is kept so the exact-list checks below also check rule order.
std::vector<std::string> codes_of(const std::vector<Finding>& findings) {
  std::vector<std::string> codes;
  for (const Finding& finding : findings) {
    codes.push_back(finding.code);
  }
  return codes;
}

// 28 codes, one per rule the broken page fires.
const std::vector<std::string> kBrokenCodes = {
    "SOURCE_EXTRACTION_LIMIT", "HTTP_STATUS",          "URL_REDIRECTED",
    "RESPONSE_SLOW",           "HTML_OVERSIZED",       "CONTENT_TYPE_MISSING",
    "INDEXING_BLOCKED",        "HTML_LANG_MISSING",    "CHARSET_MISSING",
    "HTTPS_MISSING",           "TITLE_MISSING",        "META_DESCRIPTION_MISSING",
    "CANONICAL_MISSING",       "H1_MISSING",           "HEADING_HIERARCHY",
    "VIEWPORT_MISSING",        "IMAGE_ALT_MISSING",    "INTERNAL_LINKS_MISSING",
    "LINK_TEXT_MISSING",       "CLIENT_RENDERED_SUSPECTED", "CONTENT_THIN",
    "OPEN_GRAPH_INCOMPLETE",   "STRUCTURED_DATA_MISSING",   "ANSWER_STRUCTURE_MISSING",
    "ENTITY_CONTEXT_LIMITED",  "EXTERNAL_EVIDENCE_MISSING", "SOURCE_PROVENANCE_MISSING",
    "LOCAL_ENTITY_NOT_DECLARED",
};

// The other 13 codes. With the 28 above they make the 41 listed below, with no code in both lists.
const std::vector<std::string> kAlternateCodes = {
    "CHARSET_CONFLICT",        "TITLE_LENGTH",          "META_DESCRIPTION_LENGTH",
    "CANONICAL_INVALID",       "H1_MULTIPLE",           "STRUCTURED_DATA_INVALID",
    "SCHEMA_ID_MISSING",       "FAQ_SCHEMA_OPPORTUNITY", "ANSWER_FORMAT_LIMITED",
    "NAP_SCHEMA_INCOMPLETE",   "SERVICE_AREA_MISSING",  "LOCAL_PROFILES_MISSING",
    "GEO_COORDINATES_MISSING",
};

// Every code the page rules can produce.
const std::vector<std::string> kAllPageCodes = {
    "SOURCE_EXTRACTION_LIMIT",  "HTTP_STATUS",
    "URL_REDIRECTED",           "RESPONSE_SLOW",
    "HTML_OVERSIZED",           "CONTENT_TYPE_MISSING",
    "INDEXING_BLOCKED",         "HTML_LANG_MISSING",
    "CHARSET_MISSING",          "CHARSET_CONFLICT",
    "HTTPS_MISSING",            "TITLE_MISSING",
    "TITLE_LENGTH",             "META_DESCRIPTION_MISSING",
    "META_DESCRIPTION_LENGTH",  "CANONICAL_MISSING",
    "CANONICAL_INVALID",        "H1_MISSING",
    "H1_MULTIPLE",              "HEADING_HIERARCHY",
    "VIEWPORT_MISSING",         "IMAGE_ALT_MISSING",
    "INTERNAL_LINKS_MISSING",   "LINK_TEXT_MISSING",
    "CLIENT_RENDERED_SUSPECTED", "CONTENT_THIN",
    "OPEN_GRAPH_INCOMPLETE",    "STRUCTURED_DATA_INVALID",
    "SCHEMA_ID_MISSING",        "STRUCTURED_DATA_MISSING",
    "ANSWER_STRUCTURE_MISSING", "FAQ_SCHEMA_OPPORTUNITY",
    "ENTITY_CONTEXT_LIMITED",   "ANSWER_FORMAT_LIMITED",
    "EXTERNAL_EVIDENCE_MISSING", "SOURCE_PROVENANCE_MISSING",
    "NAP_SCHEMA_INCOMPLETE",    "SERVICE_AREA_MISSING",
    "LOCAL_PROFILES_MISSING",   "GEO_COORDINATES_MISSING",
    "LOCAL_ENTITY_NOT_DECLARED",
};

// An empty list here means every rule passes on the clean fixture.
TEST(PageFindingsFixtures, CleanPageHasNoFindings) {
  const auto fixture = clean_fixture();
  EXPECT_THAT(codes_of(page_findings(fixture.finding_input())), ::testing::IsEmpty());
}

TEST(PageFindingsFixtures, BrokenPageFiresTheMissingFactRulesInRuleOrder) {
  const auto fixture = broken_fixture();
  EXPECT_THAT(codes_of(page_findings(fixture.finding_input())), ElementsAreArray(kBrokenCodes));
}

TEST(PageFindingsFixtures, AlternatesPageFiresTheAlternativeRulesInRuleOrder) {
  const auto fixture = alternates_fixture();
  EXPECT_THAT(codes_of(page_findings(fixture.finding_input())), ElementsAreArray(kAlternateCodes));
}

// Comparing sets fails both when some code fires on no fixture and when a fixture fires a code
// missing from the full list.
TEST(PageFindingsFixtures, TogetherTheFixturesFireEveryPageRule) {
  std::set<std::string> fired;
  for (const auto& fixture : {clean_fixture(), broken_fixture(), alternates_fixture()}) {
    for (const Finding& finding : page_findings(fixture.finding_input())) {
      fired.insert(finding.code);
    }
  }
  EXPECT_EQ(fired, std::set<std::string>(kAllPageCodes.begin(), kAllPageCodes.end()));
}

TEST(PageFindingsFixtures, LocalRulesAreSkippedWhenLocalScoringDoesNotApply) {
  auto broken = broken_fixture();
  // Switching local scoring off drops the local rules, which come last in both fixture lists.
  broken.local_applies = false;
  auto expected = kBrokenCodes;
  expected.pop_back();  // LOCAL_ENTITY_NOT_DECLARED
  EXPECT_THAT(codes_of(page_findings(broken.finding_input())), ElementsAreArray(expected));

  auto alternates = alternates_fixture();
  alternates.local_applies = false;
  const auto codes = codes_of(page_findings(alternates.finding_input()));
  // Drops the last four codes, from the NAP schema check through geo coordinates.
  EXPECT_THAT(codes, ElementsAreArray(kAlternateCodes.begin(), kAlternateCodes.end() - 4));
}

// One fixture with its expected per-area breakdown and its combined scores.
struct FixtureScores {
  const char* name;
  testing::FetchedFixture fixture;
  ScoreBreakdown breakdown;
  PageScores scores;
};

// The combined scores are not plain means. The clean page's three SEO parts (100, 100 and 80)
// average 93.3, yet combine to 95 under the default weights.
TEST(PageFindingsFixtures, FixtureScoresUnderDefaultWeights) {
  const FixtureScores cases[] = {
      {"clean", clean_fixture(),
       ScoreBreakdown{.seo_technical = 100, .seo_on_page = 100, .seo_content = 80,
                      .local_nap = 100, .local_schema = 100, .local_relevance = 100,
                      .generative_extractability = 80, .generative_entity_clarity = 100,
                      .generative_source_quality = 100, .aeo_schema = 100,
                      .aeo_answer_patterns = 70, .aeo_entity_coverage = 90},
       PageScores{.seo = 95, .local = 100, .generative = 93, .aeo = 85, .overall = 93}},
      {"broken", broken_fixture(),
       ScoreBreakdown{.seo_technical = 0, .seo_on_page = 20, .seo_content = 25, .local_nap = 20,
                      .local_schema = 20, .local_relevance = 25,
                      .generative_extractability = 25, .generative_entity_clarity = 20,
                      .generative_source_quality = 20, .aeo_schema = 20,
                      .aeo_answer_patterns = 25, .aeo_entity_coverage = 25},
       PageScores{.seo = 13, .local = 21, .generative = 21, .aeo = 23, .overall = 19}},
      {"alternates", alternates_fixture(),
       ScoreBreakdown{.seo_technical = 90, .seo_on_page = 90, .seo_content = 65,
                      .local_nap = 60, .local_schema = 100, .local_relevance = 60,
                      .generative_extractability = 90, .generative_entity_clarity = 45,
                      .generative_source_quality = 60, .aeo_schema = 45,
                      .aeo_answer_patterns = 80, .aeo_entity_coverage = 75},
       PageScores{.seo = 83, .local = 72, .generative = 65, .aeo = 66, .overall = 71}},
  };
  for (const FixtureScores& c : cases) {
    SCOPED_TRACE(c.name);
    // Scores the fixture's own context, then combines it with default weights and local scoring
    // applied.
    const ScoreBreakdown breakdown = score_page(c.fixture.score_context());
    EXPECT_EQ(breakdown, c.breakdown);
    EXPECT_EQ(combine_scores(breakdown, settings::ScoringWeights{}, true), c.scores);
  }
}

}  // namespace
}  // namespace zelqor::audit
