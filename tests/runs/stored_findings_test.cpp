/*
 * Tests the findings commands of a run: parsing stored category and severity text into enums,
 * listing a run's findings as values, writing them directly as JSON text, and listing them per
 * page. The fixture creates two runs and three pages, and each test inserts finding rows through
 * helpers. Results are then compared as id sequences or as exact reply text. run_reply checks that
 * the text from get_findings_json_text equals findings_json_text applied to the values from
 * get_findings, so every reply check covers both paths at once. Rows that cannot be read are
 * dropped from a run listing but make a page listing fail.
 */
#include "runs/stored_findings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "runs/commands.hpp"
#include "runs/result_rows.hpp"

namespace zelqor::runs {
namespace {

using audit::FindingCategory;
using audit::FindingSeverity;
using Json = nlohmann::ordered_json;
using testing::ResultRowsTest;

// Matching is exact and case-sensitive. "Geo" is the only alias and maps to Local, while "seo",
// "local", a trailing space or empty text all fall back to Seo. Any severity text but the three
// exact names falls back to Warning.
TEST(ParseFindingTexts, KnownNamesByteForByteAndEverythingElseToTheDefault) {
  const std::pair<std::string, FindingCategory> categories[] = {
      {"Seo", FindingCategory::Seo},
      {"Local", FindingCategory::Local},
      {"Geo", FindingCategory::Local},
      {"Generative", FindingCategory::Generative},
      {"Aeo", FindingCategory::Aeo},
      {"SpunContent", FindingCategory::SpunContent},
      {"Technical", FindingCategory::Technical},
      {"seo", FindingCategory::Seo},
      {"Content", FindingCategory::Seo},
      {"local", FindingCategory::Seo},
      {"Technical ", FindingCategory::Seo},
      {"", FindingCategory::Seo},
  };
  // The input text is streamed with each check, so a failure names the entry that broke.
  for (const auto& [text, category] : categories) EXPECT_EQ(parse_finding_category(text), category) << text;

  const std::pair<std::string, FindingSeverity> severities[] = {
      {"Critical", FindingSeverity::Critical}, {"Info", FindingSeverity::Info},
      {"Warning", FindingSeverity::Warning},   {"critical", FindingSeverity::Warning},
      {"INFO", FindingSeverity::Warning},      {"", FindingSeverity::Warning},
  };
  for (const auto& [text, severity] : severities) EXPECT_EQ(parse_finding_severity(text), severity) << text;
}

class FindingsTest : public ResultRowsTest {
 protected:
  // Pages 10 and 20 share the same URL but belong to runs 1 and 2. Tests can therefore tell a
  // page's id apart from its address when a finding is tied to a run.
  void SetUp() override {
    ResultRowsTest::SetUp();
    add_run(1);
    add_run(2);
    add_page(10, 1, "https://site.example/a");
    add_page(11, 1, "https://site.example/b");
    add_page(20, 2, "https://site.example/a");
  }

  // The run's reply as the command writes it from the rows, which must be the text of the same
  // findings read as values.
  std::string run_reply(std::int64_t run_id) {
    // Both commands read the same rows. When either fails, an empty string is returned so that the
    // test has recorded the failure and can go on.
    const Result<std::string> written = get_findings_json_text(*db_, auth_, run_id);
    const Result<std::vector<StoredFinding>> values = get_findings(*db_, auth_, run_id);
    EXPECT_TRUE(written.ok() && values.ok());
    if (!written.ok() || !values.ok()) return "";
    EXPECT_EQ(*written, findings_json_text(*values));
    return *written;
  }

  // The ids of a reply's text, in order.
  static std::vector<std::int64_t> ids_in(const std::string& reply) {
    std::vector<std::int64_t> out;
    // Each element's "id" is read as a 64-bit integer, keeping the reply's element order.
    for (const Json& finding : Json::parse(reply)) out.push_back(finding.at("id").get<std::int64_t>());
    return out;
  }

  // The ids of a reply, in order.
  static std::vector<std::int64_t> ids(const Result<std::vector<StoredFinding>>& findings) {
    // error() is read only when the result failed, because the stream expression picks the empty
    // string otherwise.
    EXPECT_TRUE(findings.ok()) << (findings.ok() ? "" : findings.error().display_text());
    std::vector<std::int64_t> out;
    if (findings.ok()) {
      for (const StoredFinding& finding : *findings) out.push_back(finding.id);
    }
    return out;
  }
};

// Exact "Critical" comes first, then exact "Warning", then every other text ("Info" and the
// lower-case "critical" alike) together, each group by id. That gives 3,5 | 2 | 1,4,6.
TEST_F(FindingsTest, MostSevereFirstByStoredTextThenById) {
  add_finding(1, 1, 11, "Info");
  add_finding(2, 1, 10, "Warning");
  add_finding(3, 1, 11, "Critical");
  add_finding(4, 1, 10, "critical");
  add_finding(5, 1, 10, "Critical");
  add_finding(6, 1, 11, "Info");
  add_finding(7, 2, 20, "Critical");        // another run
  add_finding(8, 1, std::nullopt, "Critical");  // no page: left out by both commands

  const auto all = get_findings(*db_, auth_, 1);
  EXPECT_EQ(ids(all), (std::vector<std::int64_t>{3, 5, 2, 1, 4, 6}));
  EXPECT_EQ(ids_in(run_reply(1)), (std::vector<std::int64_t>{3, 5, 2, 1, 4, 6}));
  // The lower-case text sorts with the rest but is shown as a Warning.
  EXPECT_EQ(all->at(4).severity, FindingSeverity::Warning);
  // Page 10 holds 2, 4 and 5, which sort as Critical 5, Warning 2, then 4 in the last group.
  // Finding 8 has no page, so it shows up under neither page.
  EXPECT_EQ(ids(get_page_findings(*db_, auth_, 1, 10)), (std::vector<std::int64_t>{5, 2, 4}));
  EXPECT_EQ(ids(get_page_findings(*db_, auth_, 1, 11)), (std::vector<std::int64_t>{3, 1, 6}));
}

// Row 1 stores "Geo", which is written as "Local". Row 2's unknown "Sev" becomes "Warning" and
// "Content" becomes "Seo", while the code column is passed through as stored.
TEST_F(FindingsTest, AFindingIsWrittenWithItsParsedNamesAndEveryKeyInOrder) {
  add_finding(1, 1, 10, "Critical", "NAP_SCHEMA_INCOMPLETE", "Geo");
  add_finding(2, 1, 11, "Sev", "CUSTOM_CODE", "Content");
  // Row 1 gets an empty evidence string and row 2 gets NULL, so the reply must keep "" and null
  // distinct.
  sql("UPDATE findings SET evidence = CASE id WHEN 1 THEN '' ELSE NULL END");
  EXPECT_EQ(run_reply(1),
            R"([{"id":1,"run_id":1,"page_url":"https://site.example/a","category":"Local","severity":"Critical",)"
            R"("code":"NAP_SCHEMA_INCOMPLETE","title":"Title 1","detail":"Detail 1","recommendation":"Fix 1",)"
            R"("evidence":""},)"
            R"({"id":2,"run_id":1,"page_url":"https://site.example/b","category":"Seo","severity":"Warning",)"
            R"("code":"CUSTOM_CODE","title":"Title 2","detail":"Detail 2","recommendation":"Fix 2",)"
            R"("evidence":null}])");
}

// The reply is written as text in one pass; it must be exactly the compact dump of the same
// value, escapes and non-ASCII text included.
TEST_F(FindingsTest, TheWrittenTextIsTheCompactDumpOfItsValue) {
  // A quote inside the code column checks escaping in a field other than the free-text ones.
  add_finding(1, 1, 10, "Warning", "CODE_\"QUOTED\"", "Aeo");
  add_finding(2, 1, 11, "Info");
  // The title mixes a two-byte and a four-byte character with a quote and a backslash. Detail and
  // evidence carry control characters, including DEL, which JSON does not require to be escaped.
  sql("UPDATE findings SET title = 'Caf' || char(233) || ' ' || char(128512) || ' \"quoted\" \\ back', "
      "detail = 'line' || char(10) || 'tab' || char(9) || 'bell' || char(7) || 'del' || char(127), "
      "evidence = '<meta name=\"description\" content=\"\">' || char(13) || char(12) || char(8) WHERE id = 1");
  const std::string text = run_reply(1);
  const Json parsed = Json::parse(text);
  // Re-dumping the parsed value with default settings must reproduce the text byte for byte, so
  // the writer has to choose exactly the escapes that dump() chooses.
  EXPECT_EQ(parsed.dump(), text);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].at("code"), "CODE_\"QUOTED\"");
  EXPECT_EQ(parsed[0].at("title"), "Caf\u00e9 \U0001F600 \"quoted\" \\ back");
  EXPECT_EQ(parsed[0].at("detail"), "line\ntab\tbell\adel\x7f");
  EXPECT_EQ(parsed[0].at("evidence"), "<meta name=\"description\" content=\"\">\r\f\b");
  EXPECT_EQ(parsed[1].at("evidence"), nullptr);
}

// Each statement breaks only finding 2, which is on page 10. The run listing silently skips it in
// both the value and the text path, page 10 fails as a whole, and page 11 is unaffected.
TEST_F(FindingsTest, AnUnreadableRowIsLeftOutOfTheRunButFailsItsPage) {
  add_finding(1, 1, 10, "Critical");
  add_finding(2, 1, 10, "Warning");
  add_finding(3, 1, 11, "Info");
  // The columns' TEXT affinity turns a stored number into text, so a value of another type is a
  // blob.
  const std::string breaks[] = {
      "UPDATE findings SET evidence = x'07' WHERE id = 2",
      "UPDATE findings SET title = CAST(x'ff' AS TEXT) WHERE id = 2",
      "UPDATE findings SET evidence = CAST(x'e282' AS TEXT) WHERE id = 2",
      "UPDATE findings SET detail = x'00' WHERE id = 2",
      "UPDATE findings SET category = x'5365' WHERE id = 2",
  };
  for (const std::string& statement : breaks) {
    // Every text column is reset before each statement so that one break does not carry into the
    // next case.
    sql("UPDATE findings SET title = 'Title', detail = 'Detail', recommendation = 'Fix', evidence = NULL");
    sql(statement);
    EXPECT_EQ(ids(get_findings(*db_, auth_, 1)), (std::vector<std::int64_t>{1, 3})) << statement;
    EXPECT_EQ(ids_in(run_reply(1)), (std::vector<std::int64_t>{1, 3})) << statement;
    const auto page = get_page_findings(*db_, auth_, 1, 10);
    ASSERT_FALSE(page.ok()) << statement;
    EXPECT_EQ(page.error().kind(), ErrorKind::Database) << statement;
    EXPECT_EQ(ids(get_page_findings(*db_, auth_, 1, 11)), (std::vector<std::int64_t>{3})) << statement;
  }
}

TEST_F(FindingsTest, NothingToShowIsAnEmptyListAndAMissingRunIsNotFound) {
  add_run(3, "crawling:1:4");
  add_finding(1, 1, 10, "Critical");
  // Finding 2 is stored under run 1 but points at run 2's page. It still lists for run 1, because
  // a run listing goes by the finding's own run.
  add_finding(2, 1, 20, "Info");  // names a page of run 2
  EXPECT_EQ(run_reply(2), "[]");  // done, without findings
  EXPECT_EQ(run_reply(3), "[]");  // still running
  EXPECT_EQ(ids(get_findings(*db_, auth_, 1)), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(ids_in(run_reply(1)), (std::vector<std::int64_t>{1, 2}));
  // A page of another run, and no page at all.
  EXPECT_EQ(findings_json_text(*get_page_findings(*db_, auth_, 1, 20)), "[]");
  EXPECT_EQ(findings_json_text(*get_page_findings(*db_, auth_, 2, 10)), "[]");
  EXPECT_EQ(findings_json_text(*get_page_findings(*db_, auth_, 1, 999)), "[]");

  // An unknown run is audit_not_found for all three commands, whereas an unknown page of a known
  // run is just an empty list.
  EXPECT_EQ(get_findings(*db_, auth_, 99).error(), AppError::audit_not_found());
  EXPECT_EQ(get_findings_json_text(*db_, auth_, 99).error(), AppError::audit_not_found());
  EXPECT_EQ(get_page_findings(*db_, auth_, 99, 10).error(), AppError::audit_not_found());
}

}  // namespace
}  // namespace zelqor::runs
