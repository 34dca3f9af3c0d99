/*
 * Provides a gtest fixture that builds a test workspace, inserts target 1 in SetUp, and offers
 * helpers that insert runs, run scores, pages, page scores, findings and evidence through SQL with
 * bound parameters, plus one helper for a plain statement. Each helper wraps its statement in
 * ASSERT_TRUE; because the helpers return void, a failed insert fails the test but returns only
 * from the helper, and the test body goes on. sign_in replaces the session in auth_ under its
 * lock, so reads made after it see that account or no account. Runs default to target 1, so a run
 * of another target needs that target row inserted first.
 */
#pragma once

// A workspace with the rows that audits leave behind, written with plain SQL so that a test can
// store exactly the values it reads back (odd ones included), and the signed-in account to read
// them as.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_state.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::runs::testing {

// These are the texts stored in runs.mode. The single-page mode is a JSON string that keeps its
// quotes, and the site mode is an object with a page cap of 50.
inline constexpr std::string_view kSingleMode = "\"SingleUrl\"";
inline constexpr std::string_view kSiteMode = R"({"SiteCrawl":{"max_pages":50}})";

// The five category scores of a run as stored (score_geo holds the local score).
struct StoredScores {
  // Only local is empty by default. Tests pass {} for a field to store a run that lacks that
  // score.
  std::optional<int> seo = 70;
  std::optional<int> local = std::nullopt;
  std::optional<int> generative = 60;
  std::optional<int> aeo = 50;
  std::optional<int> overall = 65;
};

class ResultRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every run added through the helpers defaults to target 1, so this row must exist first. A
    // fatal failure in SetUp stops the test before its body runs.
    ASSERT_TRUE(test_support::run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'https://site.example/')"));
  }

  void sign_in(std::optional<std::string> sub) {
    // The session is replaced while the lock is held. A nullopt subject signs out.
    auto lock = auth_.lock();
    auth_.session_locked() = sub ? std::optional<auth::StoredSession>(auth::StoredSession{*sub}) : std::nullopt;
  }

  void add_run(std::int64_t id, std::string_view status = "done", std::string_view mode = kSingleMode,
               std::optional<std::string> owner = std::nullopt, std::int64_t target = 1) {
    // The last digit of the day in created_at is id % 10, so id 8 gets day 08 and id 10 gets day
    // 00. Ids ten apart therefore share a timestamp, and tests that need another time update
    // created_at afterwards.
    ASSERT_TRUE(test_support::run_sql(
        *db_, "INSERT INTO runs (id, target_id, mode, status, owner_sub, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        id, target, mode, status, owner, "2026-02-0" + std::to_string(id % 10) + " 10:00:00"));
  }

  // All five scores and local_applicable are overwritten in one statement, so a later call
  // replaces earlier values. score_geo receives scores.local.
  void set_run_scores(std::int64_t id, const StoredScores& scores, bool local_applicable = false) {
    ASSERT_TRUE(test_support::run_sql(*db_,
                                      "UPDATE runs SET local_applicable = ?2, score_seo = ?3, score_geo = ?4, "
                                      "score_generative = ?5, score_aeo = ?6, score_overall = ?7 WHERE id = ?1",
                                      id, local_applicable, scores.seo, scores.local, scores.generative, scores.aeo,
                                      scores.overall));
  }

  // A page defaults to status code 200 with no fetch error.
  void add_page(std::int64_t id, std::int64_t run, std::string_view url, std::optional<int> status_code = 200,
                std::optional<std::string> fetch_error = std::nullopt) {
    ASSERT_TRUE(test_support::run_sql(
        *db_, "INSERT INTO pages (id, run_id, url, status_code, fetch_error) VALUES (?1, ?2, ?3, ?4, ?5)", id, run,
        url, status_code, fetch_error));
  }

  // A page_scores row with the given overall score; the other scores are fixed, the three local
  // sub-scores NULL.
  void add_page_scores(std::int64_t page_id, int overall) {
    ASSERT_TRUE(test_support::run_sql(
        *db_,
        "INSERT INTO page_scores (page_id, score_seo, score_local, score_generative, score_aeo, score_overall, "
        "seo_technical, seo_on_page, seo_content, local_nap, local_schema, local_relevance, "
        "generative_extractability, generative_entity_clarity, generative_source_quality, aeo_schema, "
        "aeo_answer_patterns, aeo_entity_coverage) "
        "VALUES (?1, 71, NULL, 62, 53, ?2, 81, 82, 83, NULL, NULL, NULL, 64, 65, 66, 47, 48, 49)",
        page_id, overall));
  }

  // Title, detail and recommendation are built in SQL from the id, so id 4 gets 'Title 4'.
  // Evidence stays NULL, and page may be nullopt for a finding with no page.
  void add_finding(std::int64_t id, std::int64_t run, std::optional<std::int64_t> page, std::string_view severity,
                   std::string_view code = "TITLE_MISSING", std::string_view category = "Seo") {
    ASSERT_TRUE(test_support::run_sql(*db_,
                                      "INSERT INTO findings (id, run_id, page_id, category, severity, code, title, "
                                      "detail, recommendation, evidence) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                                      "'Title ' || ?1, 'Detail ' || ?1, 'Fix ' || ?1, NULL)",
                                      id, run, page, category, severity, code));
  }

  void add_evidence(std::int64_t run, std::string_view summary) {
    ASSERT_TRUE(
        test_support::run_sql(*db_, "INSERT INTO run_evidence (run_id, summary) VALUES (?1, ?2)", run, summary));
  }

  // Runs a statement without parameters and prints it on failure. Tests use it to break rows on
  // purpose.
  void sql(std::string_view statement) { ASSERT_TRUE(test_support::run_sql(*db_, statement)) << statement; }

  // Member initialisers run before SetUp, so db_ already exists when SetUp inserts the target.
  std::unique_ptr<db::DbState> db_ = test_support::make_test_workspace();
  auth::AuthState auth_;
};

}  // namespace zelqor::runs::testing
