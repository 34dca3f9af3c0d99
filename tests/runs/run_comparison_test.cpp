#include "runs/run_comparison.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runs/commands.hpp"
#include "runs/result_rows.hpp"

namespace zelqor::runs {
namespace {

using Json = nlohmann::ordered_json;
using testing::kSingleMode;
using testing::kSiteMode;
using testing::ResultRowsTest;
using testing::StoredScores;

class ComparisonTest : public ResultRowsTest {
 protected:
  // A run of target 1 with scores.
  void add_scored_run(std::int64_t id, std::string_view status = "done", std::string_view mode = kSingleMode,
                      std::optional<std::string> owner = std::nullopt, const StoredScores& scores = {}) {
    add_run(id, status, mode, std::move(owner));
    set_run_scores(id, scores);
  }

  // The baseline run id of the comparison, none for a null reply.
  std::optional<std::int64_t> baseline_of(std::int64_t run_id) {
    const auto comparison = get_run_comparison(*db_, auth_, run_id);
    EXPECT_TRUE(comparison.ok()) << (comparison.ok() ? "" : comparison.error().display_text());
    if (!comparison.ok() || !*comparison) return std::nullopt;
    return (*comparison)->baseline_run_id;
  }
};

TEST_F(ComparisonTest, TheBaselineIsTheNewestEarlierDoneRunOfTheTarget) {
  add_scored_run(3);
  add_scored_run(5, "failed:Crawl error: timeout");
  add_scored_run(6, "done", kSiteMode);  // the mode is not looked at
  add_scored_run(7, "cancelled");
  add_scored_run(8);
  add_scored_run(9, "scoring");
  add_scored_run(10, "done", kSingleMode, std::nullopt);
  ASSERT_TRUE(test_support::run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (2, 'https://other.example/')"));
  add_run(4, "done", kSingleMode, std::nullopt, 2);  // another target
  set_run_scores(4, {});

  struct Case {
    std::int64_t run;
    std::optional<std::int64_t> baseline;
  };
  const Case cases[] = {{8, 6}, {6, 3}, {3, std::nullopt}, {5, std::nullopt}, {9, std::nullopt},
                        {10, 8}, {4, std::nullopt}, {404, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(baseline_of(c.run), c.baseline) << "run " << c.run;
}

TEST_F(ComparisonTest, IncompleteScoresOnEitherSideGiveNoComparison) {
  add_scored_run(3);
  add_scored_run(6, "done", kSingleMode, std::nullopt, {.seo = 70, .local = {}, .generative = 60, .aeo = {}, .overall = 65});
  add_scored_run(8);
  add_scored_run(9, "done", kSingleMode, std::nullopt, {.seo = {}, .local = {}, .generative = 60, .aeo = 50, .overall = 65});
  // Run 6 lacks its aeo score: no older run stands in for it.
  EXPECT_EQ(baseline_of(8), std::nullopt);
  // Run 9 itself lacks its seo score.
  EXPECT_EQ(baseline_of(9), std::nullopt);
  // Generative and local are optional.
  add_scored_run(11, "done", kSingleMode, std::nullopt, {.seo = 1, .local = {}, .generative = {}, .aeo = 2, .overall = 3});
  add_scored_run(12);
  EXPECT_EQ(baseline_of(12), 11);
}

TEST_F(ComparisonTest, DeltasCodesAndPagesAreWrittenInOrder) {
  add_run(6);
  add_run(8);
  set_run_scores(6, {.seo = 80, .local = 90, .generative = 50, .aeo = 40, .overall = 60}, /*local_applicable=*/false);
  set_run_scores(8, {.seo = 72, .local = 75, .generative = {}, .aeo = 55, .overall = 61}, /*local_applicable=*/true);
  ASSERT_TRUE(test_support::run_sql(*db_, "UPDATE runs SET created_at = '2026-03-01 09:30:00' WHERE id = 6"));
  for (int i = 0; i < 25; ++i) add_page(100 + i, 6, "https://site.example/" + std::to_string(i));
  for (int i = 0; i < 10; ++i) add_page(200 + i, 8, "https://site.example/" + std::to_string(i));
  // Current: TITLE_MISSING twice, VIEWPORT_MISSING, H1_MISSING on another page than before, and a
  // site finding without a page. Baseline: VIEWPORT_MISSING, CHARSET_CONFLICT, H1_MISSING.
  add_finding(1, 6, 100, "Warning", "VIEWPORT_MISSING");
  add_finding(2, 6, 101, "Critical", "CHARSET_CONFLICT");
  add_finding(3, 6, 102, "Info", "H1_MISSING");
  add_finding(4, 8, 200, "Critical", "TITLE_MISSING");
  add_finding(5, 8, 201, "Critical", "TITLE_MISSING");
  add_finding(6, 8, 200, "Warning", "VIEWPORT_MISSING");
  add_finding(7, 8, 205, "Info", "H1_MISSING");
  add_finding(8, 8, std::nullopt, "Warning", "SITEMAP_MISSING");
  add_finding(9, 8, 200, "Warning", "a_lower_case_code");

  const auto comparison = get_run_comparison(*db_, auth_, 8);
  ASSERT_TRUE(comparison.ok() && *comparison);
  const std::string expected =
      R"({"baseline_run_id":6,"baseline_created_at":"2026-03-01 09:30:00",)"
      R"("score_delta":{"seo":-8,"local":null,"generative":null,"aeo":15,"overall":1},"pages_delta":-15,)"
      R"("new_findings":["SITEMAP_MISSING","TITLE_MISSING","a_lower_case_code"],)"
      R"("resolved_findings":["CHARSET_CONFLICT"]})";
  EXPECT_EQ(Json(**comparison).dump(), expected);
  // Asked again, the same reply, lists in the same order.
  EXPECT_EQ(Json(**get_run_comparison(*db_, auth_, 8)).dump(), expected);

  // Local in both runs gives its difference.
  set_run_scores(6, {.seo = 80, .local = 90, .generative = 50, .aeo = 40, .overall = 60}, true);
  set_run_scores(8, {.seo = 72, .local = 75, .generative = 70, .aeo = 55, .overall = 61}, true);
  const auto both_local = get_run_comparison(*db_, auth_, 8);
  EXPECT_EQ((*both_local)->score_delta, (ScoreDelta{.seo = -8, .local = -15, .generative = 20, .aeo = 15, .overall = 1}));
}

TEST_F(ComparisonTest, UnreadableCodesAreSkippedAndUnreadableRunsFail) {
  add_scored_run(6);
  add_scored_run(8);
  add_page(1, 8, "https://site.example/");
  add_finding(1, 8, 1, "Warning", "TITLE_MISSING");
  add_finding(2, 8, 1, "Warning", "TITLE_MISSING");
  sql("UPDATE findings SET code = x'00' WHERE id = 2");
  const auto comparison = get_run_comparison(*db_, auth_, 8);
  ASSERT_TRUE(comparison.ok() && *comparison);
  EXPECT_EQ((*comparison)->new_findings, (std::vector<std::string>{"TITLE_MISSING"}));

  const std::string breaks[] = {
      "UPDATE runs SET score_seo = 70.5 WHERE id = 8",
      "UPDATE runs SET score_aeo = 'high' WHERE id = 6",
      "UPDATE runs SET created_at = x'00' WHERE id = 6",
  };
  for (const std::string& statement : breaks) {
    set_run_scores(6, {});
    set_run_scores(8, {});
    sql("UPDATE runs SET created_at = '2026-01-01 00:00:00'");
    sql(statement);
    const auto failed = get_run_comparison(*db_, auth_, 8);
    ASSERT_FALSE(failed.ok()) << statement;
    EXPECT_EQ(failed.error().kind(), ErrorKind::Database) << statement;
  }
}

TEST_F(ComparisonTest, TheOwnerRuleGuardsTheRunAndItsBaseline) {
  add_scored_run(3);                                        // a single page, no owner
  add_scored_run(4, "done", kSiteMode, std::nullopt);       // a site crawl, no owner
  add_scored_run(5, "done", kSiteMode, "account-b");        // B's site crawl
  add_scored_run(6, "done", kSingleMode, "account-b");      // B's single page
  add_scored_run(7, "done", kSiteMode, "account-b");        // B's site crawl
  add_scored_run(8, "done", kSiteMode, "account-a");        // A's site crawl: the current run
  add_scored_run(9, "done", R"({"SiteCrawl":{}})", "account-b");  // B's run of a mode that cannot be read
  add_scored_run(10, "done", kSiteMode, "account-a");       // A's next site crawl

  struct Case {
    std::optional<std::string> session;
    std::int64_t run;
    std::optional<std::int64_t> baseline;  // none: Forbidden
  };
  const Case cases[] = {
      {"account-a", 8, 6},      // B's site crawl 7 is passed over, B's single page is not
      {"account-b", 8, std::nullopt},
      {std::nullopt, 8, std::nullopt},
      {"account-b", 7, 6},
      {"account-a", 6, 4},      // site crawl 5 is B's; the unowned one is seen by everybody
      {std::nullopt, 6, 4},
      {"account-b", 6, 5},
      {"Account-B", 6, 4},      // subjects are compared byte for byte
      {"account-a", 10, 9},     // a mode that cannot be read counts as a single page, as in the run list
  };
  for (const Case& c : cases) {
    sign_in(c.session);
    const std::string who = c.session.value_or("nobody");
    const auto comparison = get_run_comparison(*db_, auth_, c.run);
    if (!c.baseline) {
      ASSERT_FALSE(comparison.ok()) << who << " run " << c.run;
      EXPECT_EQ(comparison.error(), AppError::forbidden("This audit belongs to another signed-in account."));
      continue;
    }
    ASSERT_TRUE(comparison.ok() && *comparison) << who << " run " << c.run;
    EXPECT_EQ((*comparison)->baseline_run_id, *c.baseline) << who << " run " << c.run;
  }
}

// Another account's site crawl is never a baseline, even when it is the only earlier run: what it
// found (codes, page count, scores) must not reach the caller through the comparison.
TEST_F(ComparisonTest, ARunWhoseOnlyEarlierRunIsHiddenHasNothingToCompare) {
  add_scored_run(5, "done", kSiteMode, "account-b", {.seo = 10, .local = {}, .generative = 10, .aeo = 10, .overall = 10});
  add_page(1, 5, "https://site.example/secret");
  add_finding(1, 5, 1, "Critical", "PRIVATE_FINDING");
  add_scored_run(8);
  sign_in("account-a");
  EXPECT_EQ(baseline_of(8), std::nullopt);
  sign_in(std::nullopt);
  EXPECT_EQ(baseline_of(8), std::nullopt);
  sign_in("account-b");
  EXPECT_EQ(baseline_of(8), 5);
}

}  // namespace
}  // namespace zelqor::runs
