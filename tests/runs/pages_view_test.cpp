/*
 * Tests how a run's page list is built. summarize_pages is checked directly on hand-built PageRow
 * values for the median, the weakest and strongest page, the unavailable and attention counts, and
 * the rerun flag. get_run_pages is checked against rows written by SQL into a ResultRowsTest
 * database. The fixture's pages_json turns each reply into ordered JSON, so whole replies can be
 * compared as text and key order is pinned along with the values. The database cases cover
 * clamping of stored numbers, URL ordering, per-page finding counts, the run status text, a run
 * without pages and a row that cannot be read.
 */
#include "runs/pages_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runs/commands.hpp"
#include "runs/result_rows.hpp"

namespace zelqor::runs {
namespace {

using Json = nlohmann::ordered_json;
using testing::ResultRowsTest;

// A page row as summarize_pages sees it: id, overall score (none: not scored), fetch facts and
// Critical findings.
PageRow page(std::int64_t id, std::optional<std::uint8_t> overall, std::optional<std::uint16_t> status = 200,
             std::optional<std::string> fetch_error = std::nullopt, std::uint32_t critical = 0) {
  PageRow row;
  row.id = id;
  row.status_code = status;
  row.fetch_error = std::move(fetch_error);
  row.critical_findings = critical;
  // Scores and breakdown are set together or not at all, so an unscored page has neither. Only
  // overall varies between cases; seo and aeo stay at 50 because these tests read only overall.
  if (overall) {
    row.scores = audit::PageScores{.seo = 50, .local = {}, .generative = {}, .aeo = 50, .overall = *overall};
    row.breakdown = audit::ScoreBreakdown{};
  }
  return row;
}

// The expectations fit an ascending stable order of the scored pages: the weakest is the first of
// the lowest scores and the strongest is the last of the highest. For an even count the two middle
// scores are summed and halved, so {60, 61, 80, 81} gives (61 + 80) / 2 = 70, and {100, 99} gives
// (99 + 100) / 2 = 99, with the weakest being page 2 and the strongest page 1.
TEST(SummarizePages, MedianWeakestAndStrongestFollowTheStableOrderOfScores) {
  struct Case {
    std::string name;
    std::vector<std::optional<std::uint8_t>> overall;  // pages 1, 2, ... in query order
    std::optional<std::uint8_t> median;
    std::optional<std::int64_t> weakest;
    std::optional<std::int64_t> strongest;
  };
  const Case cases[] = {
      {"odd count", {40, 90, 70}, 70, 1, 2},
      {"even count halves the middle pair, remainder dropped", {60, 61, 80, 81}, 70, 1, 4},
      {"a tie keeps query order at both ends", {75, 75}, 75, 1, 2},
      {"the strongest is the later of two equal best pages", {50, 90, 90}, 90, 1, 3},
      {"the weakest is the earlier of two equal worst pages", {30, 30, 90}, 30, 1, 3},
      {"100 and 99 halve without overflow", {100, 99}, 99, 2, 1},
      {"unscored pages take no part", {std::nullopt, 20, std::nullopt}, 20, 2, 2},
      {"no scored page", {std::nullopt, std::nullopt}, std::nullopt, std::nullopt, std::nullopt},
      {"no page", {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<PageRow> rows;
    // Ids start at 1, so the page ids in the expectations match the positions in the overall list.
    for (std::size_t i = 0; i < c.overall.size(); ++i) rows.push_back(page(static_cast<std::int64_t>(i + 1), c.overall[i]));
    // The second argument is true here; per the rerun test below it gates only requires_rerun,
    // which this test does not check.
    const PagesSummary summary = summarize_pages(rows, true);
    EXPECT_EQ(summary.median_overall, c.median) << c.name;
    EXPECT_EQ(summary.weakest_page_id, c.weakest) << c.name;
    EXPECT_EQ(summary.strongest_page_id, c.strongest) << c.name;
    // total_pages counts every row, scored or not, so the cases with no scored page still report
    // their row count.
    EXPECT_EQ(summary.total_pages, c.overall.size()) << c.name;
  }
}

// A page is unavailable when it has a fetch error, has no status, or has a status of 400 or more;
// 399 alone is not enough. A page needs attention when it has a Critical finding or an overall
// score below 60, so an unscored page with no Critical finding never counts.
TEST(SummarizePages, UnavailableAndAttentionCounts) {
  struct Case {
    std::string name;
    PageRow row;
    bool unavailable;
    bool attention;
  };
  const Case cases[] = {
      {"fetch error with status 200", page(1, 90, 200, "Timed out."), true, false},
      {"status 399 without error", page(1, 90, 399), false, false},
      {"status 400", page(1, 90, 400), true, false},
      {"no status", page(1, std::nullopt, std::nullopt, "Disallowed by robots.txt."), true, false},
      {"unscored with one Critical finding", page(1, std::nullopt, 200, std::nullopt, 1), false, true},
      {"overall 60 without Critical findings", page(1, 60), false, false},
      {"overall 59", page(1, 59), false, true},
  };
  for (const Case& c : cases) {
    // Each case is summarized alone, so each count is either 0 or 1.
    const PagesSummary summary = summarize_pages({c.row}, true);
    EXPECT_EQ(summary.unavailable_pages, c.unavailable ? 1u : 0u) << c.name;
    EXPECT_EQ(summary.pages_needing_attention, c.attention ? 1u : 0u) << c.name;
  }
}

// A rerun is asked only when three things hold: the flag says the run is done, no page is scored,
// and at least one page answered with a status from 200 to 399 and no fetch error. In the first
// list only the 301 page answers, and that is enough.
TEST(SummarizePages, ARerunIsAskedOnlyOfADoneRunWithoutScoresThatHadAnAnsweringPage) {
  const std::vector<PageRow> unscored = {page(1, std::nullopt, 500), page(2, std::nullopt, 301),
                                         page(3, std::nullopt, std::nullopt, "Timed out.")};
  EXPECT_TRUE(summarize_pages(unscored, true).requires_rerun);
  EXPECT_FALSE(summarize_pages(unscored, false).requires_rerun);

  // A single scored page removes the rerun, even though the 301 page would otherwise call for one.
  const std::vector<PageRow> one_scored = {page(1, std::nullopt, 301), page(2, 80)};
  EXPECT_FALSE(summarize_pages(one_scored, true).requires_rerun);

  struct Case {
    PageRow row;
    bool rerun;
  };
  // 199 and 400 fall outside the answering range, a missing status never answers, and a fetch
  // error cancels a 200.
  const Case cases[] = {{page(1, std::nullopt, 200), true},  {page(1, std::nullopt, 399), true},
                        {page(1, std::nullopt, 199), false}, {page(1, std::nullopt, 400), false},
                        {page(1, std::nullopt, std::nullopt), false},
                        {page(1, std::nullopt, 200, "Response body too large."), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(summarize_pages({c.row}, true).requires_rerun, c.rerun)
        << c.row.status_code.value_or(0) << " " << c.row.fetch_error.value_or("");
  }
  // With no page there is nothing that answered, so no rerun is asked.
  EXPECT_FALSE(summarize_pages({}, true).requires_rerun);
}

class RunPagesTest : public ResultRowsTest {
 protected:
  // On a failed read this records the error as a test failure and returns a null JSON value. The
  // callers' at() calls then throw on it, so the test that uses the reply also stops.
  Json pages_json(std::int64_t run_id) {
    const auto pages = get_run_pages(*db_, auth_, run_id);
    EXPECT_TRUE(pages.ok()) << (pages.ok() ? "" : pages.error().display_text());
    return pages.ok() ? Json(*pages) : Json();
  }
};

// The dump is compared as one string, so both the key order of the ordered JSON and each value's
// type matter. For example, the stored real 87.0 must come back as the integer 87.
TEST_F(RunPagesTest, ARowIsWrittenWithEveryKeyInOrder) {
  add_run(1);
  sql("INSERT INTO pages (id, run_id, url, requested_url, status_code, fetch_error, canonical_url, content_type, "
      "x_robots_tag, depth, response_ms, html_bytes, in_sitemap, indexable, internal_authority, internal_links, "
      "external_links, unique_internal_links, unique_external_links) VALUES "
      "(7, 1, 'https://site.example/a', 'http://site.example/a', 200, NULL, 'https://site.example/a', "
      "'text/html', 'noarchive', 2, 340, 5120, 1, 1, 87.0, 12, 3, 10, 2), "
      "(8, 1, 'https://site.example/b', 'https://site.example/b', NULL, 'Disallowed by robots.txt.', NULL, NULL, "
      "NULL, 1, NULL, NULL, 0, 0, 0, 0, 0, 0, 0)");
  // The score and breakdown values in the expected text are the ones add_page_scores writes for an
  // overall of 74.
  add_page_scores(7, 74);
  // Only the Critical and Warning findings have their own counts; the Info finding shows up only
  // in finding_count, giving 3, 1 and 1.
  add_finding(1, 1, 7, "Critical");
  add_finding(2, 1, 7, "Warning");
  add_finding(3, 1, 7, "Info");

  // In the summary, page 8 is unavailable because it has no status and a fetch error. Page 7 needs
  // attention because of its Critical finding despite its 74. With one scored page, page 7 is both
  // strongest and weakest, and requires_rerun is false because a page is scored.
  EXPECT_EQ(pages_json(1).dump(),
            R"({"pages":[{"id":7,"run_id":1,"url":"https://site.example/a","requested_url":"http://site.example/a",)"
            R"("status_code":200,"fetch_error":null,"canonical_url":"https://site.example/a",)"
            R"("content_type":"text/html","x_robots_tag":"noarchive","depth":2,"response_ms":340,)"
            R"("html_bytes":5120,"in_sitemap":true,"indexable":true,"internal_authority":87,"internal_links":12,)"
            R"("external_links":3,"unique_internal_links":10,"unique_external_links":2,)"
            R"("scores":{"seo":71,"local":null,"generative":62,"aeo":53,"overall":74},)"
            R"("breakdown":{"seo_technical":81,"seo_on_page":82,"seo_content":83,"local_nap":null,)"
            R"("local_schema":null,"local_relevance":null,"generative_extractability":64,)"
            R"("generative_entity_clarity":65,"generative_source_quality":66,"aeo_schema":47,)"
            R"("aeo_answer_patterns":48,"aeo_entity_coverage":49},)"
            R"("finding_count":3,"critical_findings":1,"warning_findings":1},)"
            R"({"id":8,"run_id":1,"url":"https://site.example/b","requested_url":"https://site.example/b",)"
            R"("status_code":null,"fetch_error":"Disallowed by robots.txt.","canonical_url":null,"content_type":null,)"
            R"("x_robots_tag":null,"depth":1,"response_ms":null,"html_bytes":null,"in_sitemap":false,)"
            R"("indexable":false,"internal_authority":0,"internal_links":0,"external_links":0,)"
            R"("unique_internal_links":0,"unique_external_links":0,"scores":null,"breakdown":null,)"
            R"("finding_count":0,"critical_findings":0,"warning_findings":0}],)"
            R"("summary":{"total_pages":2,"scored_pages":1,"unavailable_pages":1,"pages_needing_attention":1,)"
            R"("median_overall":74,"strongest_page_id":7,"weakest_page_id":7,"requires_rerun":false}})");
}

// Stored integers are clamped to their field's range. status_code goes into 0 to 65535, and depth
// and internal_links into 0 to 4294967295. Negative response_ms and html_bytes become 0.
// internal_authority is rounded half away from zero and then clamped to 0 to 100, so 42.5 gives
// 43, 2.5 gives 3, 99.49 gives 99, -3 gives 0, and the infinity from 1e308 * 10 gives 100. NULL
// stays null in the nullable columns.
TEST_F(RunPagesTest, StoredNumbersAreLimitedToTheirFields) {
  add_run(1);
  struct Case {
    std::string values;  // status_code, depth, response_ms, html_bytes, internal_authority, internal_links
    Json expected;       // the same six keys as read back
  };
  const auto expect = [](Json status, Json depth, Json response, Json bytes, int authority, Json links) {
    return Json{{"status_code", status}, {"depth", depth},          {"response_ms", response},
                {"html_bytes", bytes},   {"internal_authority", authority}, {"internal_links", links}};
  };
  const Case cases[] = {
      {"70000, 4294967296, -5, -1, 42.5, -2", expect(65535, 4294967295u, 0, 0, 43, 0)},
      {"-3, -1, 9, 10, 100.4, 4294967299", expect(0, 0, 9, 10, 100, 4294967295u)},
      {"NULL, 0, NULL, NULL, -3, 0", expect(nullptr, 0, nullptr, nullptr, 0, 0)},
      {"200, 1, 1, 1, 2.5, 1", expect(200, 1, 1, 1, 3, 1)},
      {"200, 1, 1, 1, 99.49, 1", expect(200, 1, 1, 1, 99, 1)},
      {"200, 1, 1, 1, 1e308 * 10, 1", expect(200, 1, 1, 1, 100, 1)},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so page 1 is the only row read back.
    sql("DELETE FROM pages");
    sql("INSERT INTO pages (id, run_id, url, status_code, depth, response_ms, html_bytes, internal_authority, "
        "internal_links) VALUES (1, 1, 'https://site.example/', " + c.values + ")");
    const Json row = pages_json(1).at("pages").at(0);
    Json picked = Json::object();
    // Only the six keys the case names are compared; the rest of the row is ignored.
    for (const auto& [key, value] : c.expected.items()) picked[key] = row.at(key);
    EXPECT_EQ(picked, c.expected) << c.values;
  }
}

// An older workspace may hold the authority in a column of another type; an integer there is
// taken as a real.
TEST_F(RunPagesTest, AnIntegerAuthorityIsTakenAsAReal) {
  add_run(1);
  // Recreating the table gives internal_authority INTEGER affinity, so 57 and 250 are stored as
  // integers rather than reals.
  sql("DROP TABLE pages");
  sql("CREATE TABLE pages (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id), url TEXT NOT NULL, "
      "status_code INTEGER, fetch_error TEXT, requested_url TEXT, canonical_url TEXT, content_type TEXT, "
      "x_robots_tag TEXT, depth INTEGER NOT NULL DEFAULT 0, response_ms INTEGER, html_bytes INTEGER, "
      "in_sitemap INTEGER NOT NULL DEFAULT 0, indexable INTEGER NOT NULL DEFAULT 1, "
      "internal_authority INTEGER NOT NULL DEFAULT 0, internal_links INTEGER NOT NULL DEFAULT 0, "
      "external_links INTEGER NOT NULL DEFAULT 0, unique_internal_links INTEGER NOT NULL DEFAULT 0, "
      "unique_external_links INTEGER NOT NULL DEFAULT 0, crawled_at TEXT NOT NULL DEFAULT (datetime('now')))");
  sql("INSERT INTO pages (id, run_id, url, internal_authority) VALUES (1, 1, 'https://site.example/a', 57), "
      "(2, 1, 'https://site.example/b', 250)");
  const Json pages = pages_json(1).at("pages");
  EXPECT_EQ(pages.at(0).at("internal_authority"), 57);
  // An integer is clamped like a real: 250 comes back as 100.
  EXPECT_EQ(pages.at(1).at("internal_authority"), 100);
}

// The URLs compare byte by byte. Upper-case B sorts before lower-case a and b, the two identical
// /a URLs fall back to id order (2 then 3), and run 2's page is left out, which gives 4, 2, 3, 5.
TEST_F(RunPagesTest, PagesComeInUrlByteOrderThenById) {
  add_run(1);
  add_run(2);
  add_page(5, 1, "https://site.example/b");
  add_page(3, 1, "https://site.example/a");
  add_page(4, 1, "https://site.example/B");
  add_page(2, 1, "https://site.example/a");
  add_page(1, 2, "https://site.example/0");  // another run
  const Json pages = pages_json(1).at("pages");
  std::vector<std::int64_t> ids;
  for (const Json& row : pages) ids.push_back(row.at("id").get<std::int64_t>());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 2, 3, 5}));
}

// Page 1 has two Info findings, giving 2, 0, 0. Page 2 has four findings in run 1, but only the
// exact texts Critical and Warning count as those severities, so "critical" and "Warn" add only to
// the total. Finding 7 belongs to run 2 and finding 8 has no page, so neither is counted.
TEST_F(RunPagesTest, FindingCountsTakeThePagesOwnFindingsOfThisRunBySeverityTextExactly) {
  add_run(1);
  add_run(2);
  add_page(1, 1, "https://site.example/a");
  add_page(2, 1, "https://site.example/b");
  add_finding(1, 1, 1, "Info");
  add_finding(2, 1, 1, "Info");
  add_finding(3, 1, 2, "Critical");
  add_finding(4, 1, 2, "critical");
  add_finding(5, 1, 2, "Warning");
  add_finding(6, 1, 2, "Warn");
  add_finding(7, 2, 2, "Critical");        // same page id, another run
  add_finding(8, 1, std::nullopt, "Critical");  // a site finding without a page
  const Json pages = pages_json(1).at("pages");
  const auto counts = [&](std::size_t i) {
    return std::vector<int>{pages.at(i).at("finding_count").get<int>(), pages.at(i).at("critical_findings").get<int>(),
                            pages.at(i).at("warning_findings").get<int>()};
  };
  EXPECT_EQ(counts(0), (std::vector<int>{2, 0, 0}));
  EXPECT_EQ(counts(1), (std::vector<int>{4, 1, 1}));
}

// Each case gets its own run and page id. The single page answers with 301 and has no scores, so
// requires_rerun depends only on the status text, and only the exact text "done" sets it.
TEST_F(RunPagesTest, RequiresRerunFollowsTheStatusText) {
  const std::pair<std::string, bool> cases[] = {
      {"done", true}, {"scoring", false}, {"failed:Crawl error: x", false}, {"Done", false}, {"analyzing:1:1", false}};
  std::int64_t id = 0;
  for (const auto& [status, rerun] : cases) {
    ++id;
    add_run(id, status);
    add_page(id, id, "https://site.example/", 301);
    EXPECT_EQ(pages_json(id).at("summary").at("requires_rerun"), rerun) << status;
  }
}

// A run still crawling with no rows gives zero counts and null for the median and both page ids.
TEST_F(RunPagesTest, ARunWithoutPagesHasAnEmptyListAndAnEmptySummary) {
  add_run(1, "crawling:0:1");
  EXPECT_EQ(pages_json(1).dump(),
            R"({"pages":[],"summary":{"total_pages":0,"scored_pages":0,"unavailable_pages":0,)"
            R"("pages_needing_attention":0,"median_overall":null,"strongest_page_id":null,"weakest_page_id":null,)"
            R"("requires_rerun":false}})");
}

// Each statement breaks page 2 alone after a read has been shown to succeed. The failure therefore
// comes from that statement, and one bad row turns the whole reply into a Database error with a
// message. The breaks are values of the wrong storage type in integer, real or text columns, text
// made from blob bytes, and non-integer score values.
TEST_F(RunPagesTest, OneUnreadableRowFailsTheWholeReply) {
  add_run(1);
  add_page(1, 1, "https://site.example/a");
  add_page_scores(1, 80);
  const std::string breaks[] = {
      "UPDATE pages SET depth = 1.5 WHERE id = 2",
      "UPDATE pages SET internal_authority = 'high' WHERE id = 2",
      "UPDATE pages SET url = CAST(x'68ff' AS TEXT) WHERE id = 2",
      "UPDATE pages SET canonical_url = CAST(x'c0af' AS TEXT) WHERE id = 2",
      "UPDATE pages SET content_type = x'00' WHERE id = 2",
      "UPDATE pages SET status_code = 'ok' WHERE id = 2",
      "UPDATE page_scores SET score_overall = 80.5 WHERE page_id = 2",
      "UPDATE page_scores SET aeo_schema = 4.5 WHERE page_id = 2",
  };
  for (const std::string& statement : breaks) {
    // Page 2 and its scores are rebuilt before each statement, so the breaks do not pile up.
    sql("DELETE FROM page_scores WHERE page_id = 2");
    sql("DELETE FROM pages WHERE id = 2");
    add_page(2, 1, "https://site.example/b");
    add_page_scores(2, 80);
    ASSERT_TRUE(get_run_pages(*db_, auth_, 1).ok());
    sql(statement);
    const auto pages = get_run_pages(*db_, auth_, 1);
    ASSERT_FALSE(pages.ok()) << statement;
    EXPECT_EQ(pages.error().kind(), ErrorKind::Database) << statement;
    EXPECT_FALSE(pages.error().message().empty()) << statement;
  }
}

TEST_F(RunPagesTest, AMissingRunIsNotFound) {
  // 42 is a run id that add_run never created here.
  EXPECT_EQ(get_run_pages(*db_, auth_, 42).error(), AppError::audit_not_found());
}

}  // namespace
}  // namespace zelqor::runs
