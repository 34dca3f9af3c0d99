// check_backlink, list_backlinks and get_link_insights against a workspace and fixture sources on
// loopback addresses.

#include "backlinks/commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>

#include "backlinks/backlink_fixtures.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::backlinks {
namespace {

using test_support::query_cell;
using test_support::run_sql;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using testing::insert_run_with_links;
using testing::insert_target;

// Each test gets a fresh workspace and two scripted servers on different loopback addresses, so
// the source and the audited site are different hosts. The target is the site's root URL.
class CheckBacklink : public ::testing::Test {
 protected:
  std::unique_ptr<db::DbState> db_ = test_support::make_test_workspace();
  // The audited site answers on 127.0.0.1, the referring site on 127.0.0.2.
  ScriptedHttpServer site_{"127.0.0.1"};
  ScriptedHttpServer source_{"127.0.0.2"};
  // Members initialize in declaration order, so site_ exists before its URL is read here.
  std::int64_t target_id_ = insert_target(*db_, site_.url("/"));
};

TEST_F(CheckBacklink, StoresTheVerdictUnderTheParsedSourceUrlAndRepliesTheRecord) {
  source_.on("/post?id=7", ScriptedResponse::html("<p>See <a href=\"" + site_.url("/menu") +
                                                  "\" rel=\"noopener\">the  <b>bakery</b></a></p>"));
  // The typed URL has surrounding spaces and a fragment, and the stored source_url is the trimmed
  // URL without "#comments". The anchor "the  <b>bakery</b>" is stored as "the bakery": the inner
  // tag is dropped and the double space collapsed.
  const std::string typed = "  " + source_.url("/post?id=7") + "#comments ";

  auto checked = check_backlink(*db_, target_id_, typed);
  ASSERT_TRUE(checked.ok()) << checked.error().display_text();
  const nlohmann::ordered_json json = *checked;
  // The expected JSON fixes the field order, shows a null detail for a live link and shows Manual
  // as the origin of a typed check. checked_at is taken from the reply because its value depends
  // on the time of the check.
  EXPECT_EQ(json.dump(), "{\"id\":1,\"target_id\":" + std::to_string(target_id_) + ",\"source_url\":\"" +
                             source_.url("/post?id=7") +
                             "\",\"status\":\"Live\",\"anchor_text\":\"the bakery\",\"rel\":\"noopener\","
                             "\"http_status\":200,\"detail\":null,\"origin\":\"Manual\",\"checked_at\":\"" +
                             checked->checked_at + "\"}");
  // The source fetch identifies itself with this User-Agent.
  EXPECT_EQ(source_.requests().at(0).header("User-Agent"), "zelqor/0.1 backlink-verifier");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlinks"), "1");
}

TEST_F(CheckBacklink, RelativeLinksResolveAgainstTheUrlReachedAfterRedirects) {
  // The source forwards to a page on the audited site, whose relative link is therefore a link
  // to the site; against the URL asked for it would point back at the source.
  source_.on("/go", ScriptedResponse::redirect(302, site_.url("/landing")));
  site_.on("/landing", ScriptedResponse::html("<a href=\"/shop\">Shop</a>"));
  auto checked = check_backlink(*db_, target_id_, source_.url("/go"));
  ASSERT_TRUE(checked.ok()) << checked.error().display_text();
  EXPECT_EQ(checked->status, BacklinkStatus::Live);
  // The record keeps the URL that was typed, not the one the redirect reached.
  EXPECT_EQ(checked->source_url, source_.url("/go"));
}

// 399 is still treated as a fetched page, so its HTML is inspected and found to lack the link
// (Missing). 400 is Unreachable even though its body holds a link, and no anchor or rel is stored
// for it.
TEST_F(CheckBacklink, ErrorStatusesAndFailedFetchesAreStoredAsUnreachable) {
  const std::string link = "<a href=\"" + site_.url("/") + "\">home</a>";
  ScriptedResponse status_399 = ScriptedResponse::html("<p>nothing here</p>");
  status_399.status = 399;
  ScriptedResponse status_400 = ScriptedResponse::html(link);
  status_400.status = 400;
  // Held by a unique_ptr so the server can be destroyed partway through and its port refuse
  // connections.
  auto closing = std::make_unique<ScriptedHttpServer>("127.0.0.3");
  closing->on("/399", status_399);
  closing->on("/400", status_400);
  const std::string url_399 = closing->url("/399");
  const std::string url_400 = closing->url("/400");

  auto inspected = check_backlink(*db_, target_id_, url_399);
  ASSERT_TRUE(inspected.ok());
  EXPECT_EQ(inspected->status, BacklinkStatus::Missing);
  EXPECT_EQ(inspected->http_status, 399);
  EXPECT_EQ(inspected->detail, "No link to the audited domain was found in the source HTML.");

  auto refused = check_backlink(*db_, target_id_, url_400);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->status, BacklinkStatus::Unreachable);
  EXPECT_EQ(refused->http_status, 400);
  EXPECT_EQ(refused->detail, "Source returned HTTP 400.");
  EXPECT_EQ(refused->anchor_text, std::nullopt);
  EXPECT_EQ(refused->rel, std::nullopt);

  closing.reset();  // its port now refuses connections
  auto unreachable = check_backlink(*db_, target_id_, url_400);
  ASSERT_TRUE(unreachable.ok());
  EXPECT_EQ(unreachable->id, refused->id);  // the same source: one record, updated
  EXPECT_EQ(unreachable->status, BacklinkStatus::Unreachable);
  // With no response at all, no HTTP status is stored and the detail carries the network error.
  EXPECT_EQ(unreachable->http_status, std::nullopt);
  ASSERT_TRUE(unreachable->detail);
  EXPECT_TRUE(unreachable->detail->starts_with("Network error: ")) << *unreachable->detail;
}

TEST_F(CheckBacklink, ASourceBeyondTheParsersBudgetIsStoredAsNotInspected) {
  // The link comes first, so a parse cut short anywhere would miss nothing it could have found.
  std::string html = "<p><a href=\"" + site_.url("/") + "\">home</a></p>";
  for (int i = 0; i < 20'000; ++i) html += "<div><b>filler</b></div>";
  source_.on("/heavy", ScriptedResponse::html(html));
  crawler::ParseBudget small_memory;
  small_memory.memory_bytes = 64 * 1024;
  crawler::ParseBudget no_time;
  no_time.processor_time = std::chrono::milliseconds(-1);  // spent before the parse begins
  struct Case {
    const char* name;
    crawler::ParseBudget budget;
    BacklinkStatus status;
    std::optional<std::string> detail;
  };
  // Exceeding either budget yields Missing with the inspection detail while http_status stays 200.
  // The default budget finds the link.
  const Case cases[] = {
      {"within the budget", {}, BacklinkStatus::Live, std::nullopt},
      {"past its memory", small_memory, BacklinkStatus::Missing, "Source HTML could not be inspected."},
      {"past its processor time", no_time, BacklinkStatus::Missing, "Source HTML could not be inspected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same source is checked on each pass, so the single backlinks row is updated in place and
    // the query below reads that one row.
    auto checked = check_backlink(*db_, target_id_, source_.url("/heavy"), {}, c.budget);
    ASSERT_TRUE(checked.ok()) << checked.error().display_text();
    EXPECT_EQ(checked->status, c.status);
    EXPECT_EQ(checked->detail, c.detail);
    EXPECT_EQ(checked->http_status, 200);
    EXPECT_EQ(query_cell(*db_, "SELECT COALESCE(detail, 'NULL') FROM backlinks"), c.detail.value_or("NULL"));
  }
}

TEST_F(CheckBacklink, RefusalsWriteNothing) {
  struct Refusal {
    std::int64_t target_id;
    std::string source;
    AppError error;
  };
  // The refused inputs are a non-HTTP scheme, an unparseable string, a source on the target's own
  // host and an unknown target id. Each is rejected with its own error.
  const Refusal refusals[] = {
      {target_id_, "ftp://127.0.0.2/file", AppError::invalid_url("Use an absolute HTTP or HTTPS URL.")},
      {target_id_, "nonsense", AppError::invalid_url("nonsense")},
      {target_id_, site_.url("/other-page"), AppError::invalid_url("A backlink source must be on a different domain.")},
      {target_id_ + 100, source_.url("/"), AppError::audit_not_found()},
  };
  for (const Refusal& refusal : refusals) {
    auto checked = check_backlink(*db_, refusal.target_id, refusal.source);
    ASSERT_FALSE(checked.ok()) << refusal.source;
    EXPECT_EQ(checked.error(), refusal.error) << refusal.source;
  }
  // Every refusal is decided before any fetch, and none inserts a row.
  EXPECT_EQ(source_.request_count(), 0u);
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlinks"), "0");
}

TEST_F(CheckBacklink, TheWwwFormIsAnotherHostBothAsSourceAndAsLinkTarget) {
  // curl resolves every *.localhost name to the loopback address, so both names reach site_.
  const std::string port = std::to_string(site_.port());
  const std::int64_t bare = insert_target(*db_, "http://localhost:" + port + "/");
  site_.on("/mentions", ScriptedResponse::html("<a href=\"http://www.localhost:" + port + "/\">www form</a>"));

  auto checked = check_backlink(*db_, bare, "http://www.localhost:" + port + "/mentions");
  ASSERT_TRUE(checked.ok()) << checked.error().display_text();
  EXPECT_EQ(checked->status, BacklinkStatus::Missing);
}

TEST_F(CheckBacklink, ARecheckKeepsTheOriginOfADiscoveredRecord) {
  source_.on("/found", ScriptedResponse::html("<a href=\"" + site_.url("/") + "\">x</a>"));
  // Seeds a discovered, missing record with an old timestamp for the same source.
  ASSERT_TRUE(run_sql(*db_,
                      "INSERT INTO backlinks (target_id, source_url, status, origin, checked_at) "
                      "VALUES (?1, ?2, 'missing', 'discovered', '2020-01-01 00:00:00')",
                      target_id_, source_.url("/found")));
  auto rechecked = check_backlink(*db_, target_id_, source_.url("/found"));
  ASSERT_TRUE(rechecked.ok());
  // The recheck updates the existing row's status and checked_at, but its origin stays Discovered
  // rather than becoming Manual.
  EXPECT_EQ(rechecked->origin, BacklinkOrigin::Discovered);
  EXPECT_EQ(rechecked->status, BacklinkStatus::Live);
  EXPECT_NE(rechecked->checked_at, "2020-01-01 00:00:00");
}

TEST(ListBacklinks, LatestCheckFirstThenHigherIdAndUnreadableRowsLeftOut) {
  auto db = test_support::make_test_workspace();
  const std::int64_t target = insert_target(*db, "https://site.test/");
  const std::int64_t other = insert_target(*db, "https://other.test/");
  // Row 4 has a non-text status and row 5 belongs to the other target, so both are excluded. The
  // rest order by checked_at descending, then id descending: 2 (Jan 2), then 3 and 1 (both Jan 1).
  ASSERT_TRUE(run_sql(*db,
                      "INSERT INTO backlinks (id, target_id, source_url, status, origin, checked_at) VALUES "
                      "(1, ?1, 'https://a.test/', 'live', 'manual', '2026-01-01 10:00:00'), "
                      "(2, ?1, 'https://b.test/', 'gone', 'odd', '2026-01-02 10:00:00'), "
                      "(3, ?1, 'https://c.test/', 'nofollow', 'discovered', '2026-01-01 10:00:00'), "
                      "(4, ?1, 'https://d.test/', X'00', 'manual', '2026-01-03 10:00:00'), "
                      "(5, ?2, 'https://e.test/', 'live', 'manual', '2026-01-04 10:00:00')",
                      target, other));
  auto listed = list_backlinks(*db, target);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].id, 2);
  // The status text "gone" is read as Unreachable.
  EXPECT_EQ((*listed)[0].status, BacklinkStatus::Unreachable);  // an unknown status text
  // The origin text "odd" is read as Manual.
  EXPECT_EQ((*listed)[0].origin, BacklinkOrigin::Manual);         // an unknown origin text
  EXPECT_EQ((*listed)[1].id, 3);
  EXPECT_EQ((*listed)[2].id, 1);
  // An unknown target lists as an empty JSON array, not an error.
  EXPECT_EQ(nlohmann::ordered_json(*list_backlinks(*db, 999)).dump(), "[]");
}

TEST(GetLinkInsights, SumsTheLatestDoneRunAndCountsBacklinksByStatus) {
  auto db = test_support::make_test_workspace();
  const std::int64_t target = insert_target(*db, "https://site.test/");
  // Each run's pages get the given link counts, and their unique counts are set one lower.
  const auto add_run = [&](const char* status, int internal, int external) {
    const std::int64_t run = insert_run_with_links(*db, target, status, {});
    ASSERT_TRUE(run_sql(*db,
                        "UPDATE pages SET internal_links = ?2, external_links = ?3, unique_internal_links = ?2 - 1, "
                        "unique_external_links = ?3 - 1 WHERE run_id = ?1",
                        run, internal, external));
  };
  add_run("done", 5, 3);
  add_run("done", 10, 4);  // the latest done run
  add_run("crawling:1:5", 100, 100);
  add_run("failed:Network error", 100, 100);
  // Five backlinks: two live, one nofollow, one missing and one unreachable.
  ASSERT_TRUE(run_sql(*db,
                      "INSERT INTO backlinks (target_id, source_url, status) VALUES "
                      "(?1, 'https://a.test/', 'live'), (?1, 'https://b.test/', 'live'), "
                      "(?1, 'https://c.test/', 'nofollow'), (?1, 'https://d.test/', 'missing'), "
                      "(?1, 'https://e.test/', 'unreachable')",
                      target));

  auth::AuthState signed_out;
  auto insights = get_link_insights(*db, signed_out, target);
  ASSERT_TRUE(insights.ok());
  // The counts 10, 4, 9 and 3 come from the later done run. The crawling and failed runs that
  // follow it are ignored. backlinks_missing is 2 because the missing row and the unreachable row
  // both count toward it.
  EXPECT_EQ(nlohmann::ordered_json(*insights).dump(),
            R"({"internal_links":10,"external_links":4,"unique_internal_links":9,"unique_external_links":3,)"
            R"("backlinks_total":5,"backlinks_live":2,"backlinks_nofollow":1,"backlinks_missing":2})");

  // Never audited to the end and without backlinks, or no such target: zeros, not nulls.
  const std::int64_t fresh = insert_target(*db, "https://fresh.test/");
  insert_run_with_links(*db, fresh, "pending", {});
  // A target whose only run is pending gets all-zero insights, as does a target id that does not
  // exist.
  EXPECT_EQ(*get_link_insights(*db, signed_out, fresh), LinkInsights{});
  EXPECT_EQ(*get_link_insights(*db, signed_out, 999), LinkInsights{});
}

TEST(GetLinkInsights, ReadTheLatestDoneAuditTheCallerMaySee) {
  auto db = test_support::make_test_workspace();
  const std::int64_t target = insert_target(*db, "https://site.test/");
  // Done runs, oldest first: (mode, owner, internal links of its page).
  const std::tuple<const char*, std::optional<std::string>, int> runs[] = {
      {R"({"SiteCrawl":{"max_pages":5}})", std::nullopt, 1},
      {R"("SingleUrl")", "account-b", 2},
      {R"({"SiteCrawl":{"max_pages":5}})", "account-a", 3},
  };
  for (const auto& [mode, owner, internal] : runs) {
    const std::int64_t run = insert_run_with_links(*db, target, "done", {});
    ASSERT_TRUE(run_sql(*db, "UPDATE runs SET mode = ?2, owner_sub = ?3 WHERE id = ?1", run, mode, owner));
    ASSERT_TRUE(run_sql(*db, "UPDATE pages SET internal_links = ?2 WHERE run_id = ?1", run, internal));
  }
  struct Case {
    std::optional<std::string> session;
    std::uint32_t internal_links;
  };
  // Signed out, and also as account-b, the latest visible run is the second one. account-a sees
  // its own later crawl. "Account-A" does not match the owner "account-a", so it sees only what a
  // caller without that account sees.
  const Case cases[] = {
      {std::nullopt, 2},  // the single page of account-b is shown to everybody, the crawl of account-a not
      {"account-a", 3},
      {"account-b", 2},
      {"Account-A", 2},
  };
  for (const Case& c : cases) {
    auth::AuthState auth;
    {
      // The inner block ends the lock's lifetime before get_link_insights runs.
      auto lock = auth.lock();
      if (c.session) auth.session_locked() = auth::StoredSession{*c.session};
    }
    auto insights = get_link_insights(*db, auth, target);
    ASSERT_TRUE(insights.ok());
    EXPECT_EQ(insights->internal_links, c.internal_links) << c.session.value_or("nobody");
  }
}

}  // namespace
}  // namespace zelqor::backlinks
