/*
 * Checks how stored status text is parsed into RunStatus, how RunStatus and RunSummary are written
 * as JSON, and when run_scores yields scores for a run. Each table-driven test loops over all its
 * cases and prints the input on a mismatch, so one failing case does not hide the others. The
 * parse cases pin a lenient reading: unknown or differently cased text becomes Pending, and count
 * fields that do not parse are dropped.
 */
#include "runs/run_status.hpp"

#include <gtest/gtest.h>

#include "runs/run_summary.hpp"

namespace zelqor::runs {
namespace {

using Json = nlohmann::ordered_json;

TEST(RunStatusParse, ReadsEveryStoredText) {
  struct Case {
    std::string text;
    // Each case's status is brace-initialised from one variant alternative and compared whole with
    // ==.
    RunStatus status;
  };
  // A count that fails to parse is skipped, and later counts shift left; a missing total becomes
  // 1. For example, "crawling:a:5:9" gives 5 of 9, and "crawling:-1:4" gives 4 of 1. A single '+'
  // sign is accepted, while a space, "++", a bare '+', or a value above 4294967295 makes the count
  // unreadable. Counts after the second are ignored.
  const Case cases[] = {
      {"pending", {RunStatus::Pending{}}},
      {"", {RunStatus::Pending{}}},
      {"crawling:12:40", {RunStatus::Crawling{12, 40}}},
      {"analyzing:0:25", {RunStatus::Analyzing{0, 25}}},
      {"crawling:", {RunStatus::Crawling{0, 1}}},
      {"crawling:7", {RunStatus::Crawling{7, 1}}},
      {"analyzing:4:x:12", {RunStatus::Analyzing{4, 12}}},
      {"crawling:a:5:9", {RunStatus::Crawling{5, 9}}},
      {"crawling:1:2:3", {RunStatus::Crawling{1, 2}}},
      {"crawling:+5:+6", {RunStatus::Crawling{5, 6}}},
      {"crawling:-1:4", {RunStatus::Crawling{4, 1}}},
      {"crawling:4294967295:2", {RunStatus::Crawling{4294967295U, 2}}},
      {"crawling:4294967296:2", {RunStatus::Crawling{2, 1}}},
      {"crawling: 3:4", {RunStatus::Crawling{4, 1}}},
      {"crawling:++3:4", {RunStatus::Crawling{4, 1}}},
      {"crawling:+:4", {RunStatus::Crawling{4, 1}}},
      {"scoring", {RunStatus::Scoring{}}},
      {"done", {RunStatus::Done{}}},
      {"cancelled", {RunStatus::Cancelled{}}},
      {"failed:", {RunStatus::Failed{""}}},
      {"failed:Crawl error: timeout", {RunStatus::Failed{"Crawl error: timeout"}}},
      {"Done", {RunStatus::Pending{}}},
      {"DONE", {RunStatus::Pending{}}},
      {" done", {RunStatus::Pending{}}},
      {"done ", {RunStatus::Pending{}}},
      {"cancel", {RunStatus::Pending{}}},
      {"crawling", {RunStatus::Pending{}}},
      {"paused:waiting", {RunStatus::Pending{}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_run_status(c.text), c.status) << c.text;
  }
}

// Variants without fields are written as a bare name string. Variants with fields become a one-key
// object holding their named fields. Paused is written here even though parse_run_status reads
// "paused:waiting" as Pending.
TEST(RunStatusJson, NamesVariantsAndNestsTheirFields) {
  const std::pair<RunStatus, std::string> cases[] = {
      {{RunStatus::Pending{}}, R"("Pending")"},
      {{RunStatus::Crawling{3, 9}}, R"({"Crawling":{"crawled":3,"total":9}})"},
      {{RunStatus::Analyzing{1, 2}}, R"({"Analyzing":{"analyzed":1,"total":2}})"},
      {{RunStatus::Scoring{}}, R"("Scoring")"},
      {{RunStatus::Done{}}, R"("Done")"},
      {{RunStatus::Paused{"quota"}}, R"({"Paused":{"reason":"quota"}})"},
      {{RunStatus::Failed{"Crawl error: a:b"}}, R"({"Failed":{"cause":"Crawl error: a:b"}})"},
      {{RunStatus::Cancelled{}}, R"("Cancelled")"},
  };
  for (const auto& [status, text] : cases) {
    // A colon inside a Failed cause stays as it is in the JSON text.
    EXPECT_EQ(Json(status).dump(), text);
  }
}

// run_scores gives nothing when seo is missing. A missing generative score is allowed.
TEST(RunScores, ShowsScoresOnlyWhenTheRunHasThem) {
  const StoredRunScores full{80, std::nullopt, 70, 60, 75};
  EXPECT_EQ(run_scores(full, true), (audit::PageScores{80, std::nullopt, 70, 60, 75}));
  StoredRunScores without_seo = full;
  without_seo.seo.reset();
  EXPECT_EQ(run_scores(without_seo, true), std::nullopt);
  // With local_applicable false, a stored local score of 90 is dropped. With true, it is kept.
  const StoredRunScores with_local{80, 90, std::nullopt, 60, 75};
  EXPECT_EQ(run_scores(with_local, false), (audit::PageScores{80, std::nullopt, std::nullopt, 60, 75}));
  EXPECT_EQ(run_scores(with_local, true), (audit::PageScores{80, 90, std::nullopt, 60, 75}));
  // Values keep their low eight bits.
  EXPECT_EQ(run_scores(StoredRunScores{300, std::nullopt, 256, 1, 2}, false),
            (audit::PageScores{44, std::nullopt, 0, 1, 2}));
}

// ordered_json keeps insertion order, so keys appear as declared, and each empty optional is
// written as null.
TEST(RunSummaryJson, KeysInDeclaredOrderWithNullsForAbsentValues) {
  RunSummary run;
  run.id = 4;
  run.target_id = 2;
  run.target_url = "https://a.example/";
  run.mode = audit::AuditMode{audit::AuditMode::SiteCrawl{50}};
  run.local_applicable = true;
  run.status = {RunStatus::Crawling{1, 50}};
  run.created_at = "2026-01-02 03:04:05";
  EXPECT_EQ(Json(run).dump(),
            R"({"id":4,"target_id":2,"target_url":"https://a.example/","mode":{"SiteCrawl":{"max_pages":50}},)"
            R"("local_applicable":true,"status":{"Crawling":{"crawled":1,"total":50}},)"
            R"("created_at":"2026-01-02 03:04:05","completed_at":null,"scores":null,"owner_sub":null})");
  // A default AuditMode is written as the bare string "SingleUrl".
  run.mode = {};
  run.status = {RunStatus::Done{}};
  run.completed_at = "2026-01-02 03:05:00";
  run.scores = audit::PageScores{80, std::nullopt, 70, 60, 75};
  run.owner_sub = "user-1";
  EXPECT_EQ(Json(run).dump(),
            R"({"id":4,"target_id":2,"target_url":"https://a.example/","mode":"SingleUrl","local_applicable":true,)"
            R"("status":"Done","created_at":"2026-01-02 03:04:05","completed_at":"2026-01-02 03:05:00",)"
            R"("scores":{"seo":80,"local":null,"generative":70,"aeo":60,"overall":75},"owner_sub":"user-1"})");
}

}  // namespace
}  // namespace zelqor::runs
