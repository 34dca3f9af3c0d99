// The constant and filled-in texts of the page findings.

#include "audit/page_findings.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audit/page_fixtures.hpp"

namespace zelqor::audit {
namespace {

using testing::alternates_fixture;
using testing::broken_fixture;

// Indexes findings by code. emplace does not overwrite, so if a code repeats, the lookup keeps its
// first finding.
std::map<std::string, Finding> by_code(const std::vector<Finding>& findings) {
  std::map<std::string, Finding> indexed;
  for (const Finding& finding : findings) {
    indexed.emplace(finding.code, finding);
  }
  return indexed;
}

// Renders every text of a finding in the golden file's shape, using category_name and
// severity_name for the enums. A finding without evidence becomes JSON null, which is how the
// golden file marks absent evidence.
nlohmann::ordered_json as_json(const Finding& finding) {
  return {{"code", finding.code},
          {"category", category_name(finding.category)},
          {"severity", severity_name(finding.severity)},
          {"title", finding.title},
          {"detail", finding.detail},
          {"recommendation", finding.recommendation},
          {"evidence", finding.evidence ? nlohmann::ordered_json(*finding.evidence) : nlohmann::ordered_json()}};
}

// Every finding of the broken and the alternates pages, in order and with every text, against the
// golden texts kept beside this test (the system's own wording, not copied from the rules' code).
// Between them the two pages fire every page rule.
TEST(PageFindingTexts, BothFixturePagesGiveTheirGoldenFindings) {
  // ZELQOR_TEST_SOURCE_DIR must be defined by the build. The ASSERT stops the test if the golden
  // file cannot be opened, before parse is attempted.
  std::ifstream file(std::filesystem::path(ZELQOR_TEST_SOURCE_DIR) / "fixtures" / "page_findings.golden.json");
  ASSERT_TRUE(file) << "golden file missing";
  const auto golden = nlohmann::ordered_json::parse(file);
  // The names serve both as keys into the golden object and as trace labels.
  const std::pair<const char*, testing::FetchedFixture> fixtures[] = {{"broken", broken_fixture()},
                                                                      {"alternates", alternates_fixture()}};
  for (const auto& [name, fixture] : fixtures) {
    SCOPED_TRACE(name);
    const std::vector<Finding> findings = page_findings(fixture.finding_input());
    // at throws if the golden file has no entry for this fixture name.
    const auto& expected = golden.at(name);
    // The sizes must match before the loop, so that expected[i] is never read past its end.
    ASSERT_EQ(findings.size(), expected.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      // Streaming the expected code names which finding differs when the JSON objects mismatch.
      EXPECT_EQ(as_json(findings[i]), expected[i]) << expected[i].at("code");
    }
  }
}

// One spot check of a finding's filled texts. detail is skipped when unset, but evidence is always
// compared, so std::nullopt asserts that the finding carries no evidence.
struct FilledText {
  const char* code;
  std::optional<std::string> detail;  // checked when set
  std::optional<std::string> evidence;
};

// Looks findings up by code, so their order is not checked here; the golden test covers order.
// ASSERT_NE returns from this helper only, which means a missing code ends the remaining checks of
// this call.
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

// SOURCE_EXTRACTION_LIMIT evidence joins the page notes with a newline. HTTP_STATUS and
// HTTPS_MISSING cite the final URL "/new", not the requested "/old". The size evidence works out
// as 1,703,936 / 1,048,576 = 1.625, and the duration as 3250 ms = 3.25 s. Image counts read "3 of
// 4" from images_without_alt and image_count. A page with no robots header and no content type
// still reports the X-Robots-Tag value "noarchive".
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

// The title "Plumbing" counts 8 characters. The description is trimmed before counting: 19
// characters out of 23 raw, and the evidence shows the trimmed text. The charset evidence shows
// the header value without its quotes. At 320 words with no list or table, ANSWER_FORMAT_LIMITED
// fires. Neither JSON-LD block has @id, so SCHEMA_ID_MISSING fires without evidence.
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

// Recommendations are compared byte for byte, including escaped double quotes and the UTF-8 en and
// em dashes. The canonical recommendation embeds the page's final URL.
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
