// The discovery crawl against fixture sites on loopback addresses 127.0.0.2, 127.0.0.3, ...
// (Linux routes all of 127.0.0.0/8 to loopback). The real address policy refuses loopback, so
// most tests admit it; the guard tests keep the real policy.

#include "backlinks/discovery_crawl.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backlinks/address_policy.hpp"
#include "backlinks/backlink_fixtures.hpp"
#include "backlinks/commands.hpp"
#include "backlinks/discovery_store.hpp"
#include "support/bounded_wait.hpp"
#include "support/scripted_http_server.hpp"
#include "support/slow_html.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::backlinks {
namespace {

using test_support::query_cell;
using test_support::query_cells;
using test_support::ReceivedRequest;
using test_support::run_sql;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using testing::add_links;
using testing::insert_run_with_links;
using testing::insert_target;
using Rows = std::vector<std::vector<std::string>>;

constexpr std::chrono::seconds kTestWait{10};

// The real policy, except that the fixture sites' loopback addresses count as public.
bool admit_loopback(const http::PeerAddress& address) {
  return (address.family == http::PeerAddress::Family::V4 && address.bytes[0] == 127) ||
         is_public_address(address);
}

std::string link_to(const std::string& url, const std::string& extra = "") {
  return "<a href=\"" + url + "\"" + extra + ">" + url + "</a>";
}

// A gate that a fixture page waits at until the test opens it (bounded, so a stuck test fails).
class Gate {
 public:
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kTestWait, [this] { return open_; });
  }
  bool wait_for_arrival() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kTestWait, [this] { return arrived_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

class Discovery : public ::testing::Test {
 protected:
  Discovery() {
    options_.batch_pause = std::chrono::milliseconds(1);
    options_.request_timeout = std::chrono::seconds(10);
    options_.address_policy = admit_loopback;
    // The fixture hosts stand in for other sites, so no address counts as this machine's.
    options_.interface_addresses = [] { return std::vector<http::PeerAddress>(); };
  }

  // A fixture site on 127.0.0.N, kept for the test's whole run.
  ScriptedHttpServer& host(int n) {
    auto& server = hosts_[n];
    if (!server) server = std::make_unique<ScriptedHttpServer>("127.0.0." + std::to_string(n));
    return *server;
  }

  std::int64_t new_discovery(std::uint32_t budget, std::int64_t target_id = 0) {
    return insert_pending_discovery(*db_, target_id ? target_id : target_id_, budget).value();
  }

  Status<> crawl(std::int64_t discovery_id, std::uint32_t budget, std::int64_t target_id = 0) {
    return discover_backlinks(*db_, options_, DiscoveryRequest{discovery_id, target_id ? target_id : target_id_, budget},
                              stop_);
  }

  // "status|pages_scanned|sources_found|detail" of a discovery.
  std::string row(std::int64_t discovery_id) {
    return query_cell(*db_, "SELECT status || '|' || pages_scanned || '|' || sources_found || '|' || "
                            "COALESCE(detail, 'NULL') FROM backlink_discoveries WHERE id = " +
                                std::to_string(discovery_id));
  }

  // url, depth, status and detail of each frontier row, ordered by URL.
  Rows frontier(std::int64_t discovery_id) {
    return query_cells(*db_, "SELECT url, depth, status, COALESCE(detail, 'NULL') FROM backlink_frontier "
                             "WHERE discovery_id = " +
                                 std::to_string(discovery_id) + " ORDER BY url");
  }

  std::size_t page_requests(ScriptedHttpServer& server) {
    std::size_t count = 0;
    for (const ReceivedRequest& request : server.requests()) count += request.target != "/robots.txt" ? 1 : 0;
    return count;
  }

  // Declared before the servers, so that a page still waiting at it when a test ends (an aborted
  // fetch leaves its handler behind) finds it alive until the servers have stopped.
  Gate gate_;
  std::map<int, std::unique_ptr<ScriptedHttpServer>> hosts_;
  ScriptedHttpServer site_{"127.0.0.1"};  // the audited site
  std::unique_ptr<db::DbState> db_ = test_support::make_test_workspace();
  std::int64_t target_id_ = insert_target(*db_, site_.url("/"));
  DiscoveryOptions options_;
  StopSignal stop_;
};

TEST_F(Discovery, VisitsTheStoredSeedsAndRecordsWhatEachPageSays) {
  ScriptedHttpServer& a = host(2);
  ScriptedHttpServer& b = host(3);
  a.on("/nofollow", ScriptedResponse::html(link_to(site_.url("/menu"), " rel=\"nofollow\"")));
  a.on("/plain", ScriptedResponse::html("<p>No links here.</p>"));
  b.on("/profile", ScriptedResponse::html("<p>Find us at " + link_to(site_.url("/")) + "</p>"));
  insert_run_with_links(*db_, target_id_, "done", {host(4).url("/older")});  // not the latest done run
  const std::int64_t latest = insert_run_with_links(
      *db_, target_id_, "done",
      {a.url("/nofollow?utm=1"), a.url("/nofollow#top"), a.url("/plain"), a.url("/gone"), site_.url("/about"),
       a.url("/logo.PNG")});
  add_links(*db_, latest, {b.url("/profile")}, "entity");
  add_links(*db_, latest, {host(4).url("/internal")}, "internal");
  insert_run_with_links(*db_, target_id_, "crawling:1:2", {host(4).url("/unfinished")});

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());

  EXPECT_EQ(row(id),
            "done|4|2|Bounded local discovery complete. Coverage reflects the explored citation and entity graph, "
            "not the entire public web.");
  EXPECT_EQ(frontier(id), (Rows{{a.url("/gone"), "0", "failed", "Source returned HTTP 404."},
                                {a.url("/nofollow"), "0", "done", "NULL"},
                                {a.url("/plain"), "0", "done", "NULL"},
                                {b.url("/profile"), "0", "done", "NULL"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT source_url, status, anchor_text, rel, http_status, detail, origin "
                              "FROM backlinks ORDER BY source_url"),
            (Rows{{a.url("/nofollow"), "nofollow", site_.url("/menu"), "nofollow", "200", "NULL", "discovered"},
                  {b.url("/profile"), "live", site_.url("/"), "NULL", "200", "NULL", "discovered"}}));
  EXPECT_EQ(host(4).request_count(), 0u);
  EXPECT_EQ(a.requests().at(0).header("User-Agent"), "zelqor/0.1 native-backlink-index");
}

TEST_F(Discovery, WithoutAFinishedAuditTheRootPageGivesTheSeeds) {
  ScriptedHttpServer& a = host(2);
  ScriptedHttpServer& b = host(3);
  a.on("/article", ScriptedResponse::html(link_to(site_.url("/"))));
  b.on("/company", ScriptedResponse::html("<p>profile</p>"));
  site_.on("/", ScriptedResponse::html(
                    link_to(a.url("/article")) + link_to("/internal") +
                    "<script type=\"application/ld+json\">{\"sameAs\": [\"" + b.url("/company") + "\"]}</script>"));
  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(frontier(id), (Rows{{a.url("/article"), "0", "done", "NULL"}, {b.url("/company"), "0", "done", "NULL"}}));
  EXPECT_EQ(row(id).substr(0, 9), "done|2|1|");

  // A root page without external links leaves nothing to crawl.
  ScriptedHttpServer lonely{"127.0.0.1"};
  lonely.on("/", ScriptedResponse::html(link_to("/about")));
  const std::int64_t lonely_target = insert_target(*db_, lonely.url("/"));
  const std::int64_t empty = new_discovery(10, lonely_target);
  ASSERT_TRUE(crawl(empty, 10, lonely_target).ok());
  EXPECT_EQ(row(empty),
            "done|0|0|No external seed pages were found. Run a fresh site audit after adding relevant citations or "
            "entity profiles.");
  EXPECT_TRUE(frontier(empty).empty());
}

TEST_F(Discovery, SeedsThatAreNoCandidatesEndTheCrawlWithNoPageScanned) {
  insert_run_with_links(*db_, target_id_, "done",
                        {site_.url("/about"), host(2).url("/photo.jpg"), host(2).url("/style.CSS"), "mailto:x@y.test"});
  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(row(id).substr(0, 9), "done|0|0|");
  EXPECT_TRUE(frontier(id).empty());
  EXPECT_EQ(host(2).request_count(), 0u);
}

TEST_F(Discovery, FollowsSameSiteLinksTwoLevelsDeep) {
  ScriptedHttpServer& a = host(2);
  a.on("/", ScriptedResponse::html(link_to("/one") + link_to(site_.url("/"))));
  a.on("/one", ScriptedResponse::html(link_to("/two") + link_to(host(3).url("/elsewhere"))));
  a.on("/two", ScriptedResponse::html(link_to("/three")));
  insert_run_with_links(*db_, target_id_, "done", {a.url("/")});

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  // Only same-site links are followed, and links of a depth-2 page are never enqueued.
  EXPECT_EQ(frontier(id), (Rows{{a.url("/"), "0", "done", "NULL"},
                                {a.url("/one"), "1", "done", "NULL"},
                                {a.url("/two"), "2", "done", "NULL"}}));
  EXPECT_EQ(host(3).request_count(), 0u);
}

TEST_F(Discovery, AHostGetsAtMostTwentyVisits) {
  ScriptedHttpServer& a = host(2);
  std::string hub;
  for (int i = 1; i <= 25; ++i) hub += link_to("/p" + std::to_string(i));
  a.on("/hub", ScriptedResponse::html(hub));
  a.otherwise([](const ReceivedRequest&) { return ScriptedResponse::html("<p>page</p>"); });
  insert_run_with_links(*db_, target_id_, "done", {a.url("/hub")});

  const std::int64_t id = new_discovery(50);
  ASSERT_TRUE(crawl(id, 50).ok());
  EXPECT_EQ(page_requests(a), 20u);
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlink_frontier WHERE status = 'done'"), "20");
  EXPECT_EQ(query_cells(*db_, "SELECT url, detail FROM backlink_frontier WHERE status = 'skipped' ORDER BY rowid"),
            (Rows{{a.url("/p20"), "Host page limit reached."},
                  {a.url("/p21"), "Host page limit reached."},
                  {a.url("/p22"), "Host page limit reached."},
                  {a.url("/p23"), "Host page limit reached."},
                  {a.url("/p24"), "Host page limit reached."},
                  {a.url("/p25"), "Host page limit reached."}}));
  EXPECT_EQ(row(id).substr(0, 10), "done|20|0|");
}

TEST_F(Discovery, LinksAreQueuedOnlyWhilePagesDoneAndWaitingStayBelowTwiceTheBudget) {
  ScriptedHttpServer& a = host(2);
  std::string hub;
  for (int i = 1; i <= 30; ++i) hub += link_to("/p" + std::to_string(i));
  a.on("/hub", ScriptedResponse::html(hub));
  a.otherwise([](const ReceivedRequest&) { return ScriptedResponse::html("<p>page</p>"); });
  insert_run_with_links(*db_, target_id_, "done", {a.url("/hub")});

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  // One page done and 19 waiting reach twice the budget: /p20 and later are dropped unseen.
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlink_frontier"), "20");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlink_frontier WHERE url = '" + a.url("/p19") + "'"), "1");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlink_frontier WHERE url = '" + a.url("/p20") + "'"), "0");
  EXPECT_EQ(row(id).substr(0, 10), "done|10|0|");
}

// Holds every page request until the whole batch it belongs to has arrived (bounded), and notes
// which hosts were fetched at the same time.
class BatchWatch {
 public:
  explicit BatchWatch(std::vector<std::size_t> batch_sizes) {
    std::size_t end = 0;
    for (std::size_t size : batch_sizes) batch_ends_.push_back(end += size);
  }

  ScriptedResponse page(const std::string& host) {
    std::unique_lock lock(mutex_);
    const std::size_t index = arrivals_++;
    in_flight_.push_back(host);
    max_in_flight_ = std::max(max_in_flight_, in_flight_.size());
    if (std::count(in_flight_.begin(), in_flight_.end(), host) > 1) same_host_together_ = true;
    std::size_t batch_end = arrivals_;
    for (std::size_t end : batch_ends_) {
      if (index < end) {
        batch_end = end;
        break;
      }
    }
    changed_.notify_all();
    if (!changed_.wait_for(lock, kTestWait, [&] { return arrivals_ >= batch_end; })) batch_incomplete_ = true;
    in_flight_.erase(std::find(in_flight_.begin(), in_flight_.end(), host));
    return ScriptedResponse::html("<p>page</p>");
  }

  std::size_t max_in_flight_ = 0;
  bool same_host_together_ = false;
  bool batch_incomplete_ = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> batch_ends_;
  std::size_t arrivals_ = 0;
  std::vector<std::string> in_flight_;
};

TEST_F(Discovery, BatchesHoldFourPagesAtOnceOnePerHost) {
  BatchWatch watch({4, 4, 2});
  std::string root;
  for (int n = 2; n <= 31; ++n) {
    const std::string name = "127.0.0." + std::to_string(n);
    host(n).otherwise([&watch, name](const ReceivedRequest& request) {
      if (request.target == "/robots.txt") return ScriptedResponse::with_type("text/plain", "");
      return watch.page(name);
    });
    root += link_to(host(n).url("/a"));
    // A second page of the first host comes right after its first one.
    if (n == 2) root += link_to(host(2).url("/b"));
  }
  site_.on("/", ScriptedResponse::html(root));

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_FALSE(watch.batch_incomplete_) << "a batch did not run its pages at the same time";
  EXPECT_EQ(watch.max_in_flight_, 4u);
  EXPECT_FALSE(watch.same_host_together_);
  EXPECT_EQ(row(id).substr(0, 10), "done|10|0|");
  // The second page of 127.0.0.2 went to the back of the queue, behind 28 other hosts.
  EXPECT_EQ(page_requests(host(2)), 1u);
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM backlink_frontier WHERE url = '" + host(2).url("/b") + "'"),
            "pending");
}

TEST_F(Discovery, RobotsTxtIsAskedOncePerHostAndObeyed) {
  ScriptedHttpServer& a = host(2);
  a.on("/robots.txt", ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /private\n"));
  a.on("/", ScriptedResponse::html(link_to("/private/page") + link_to("/public")));
  a.otherwise([](const ReceivedRequest&) { return ScriptedResponse::html("<p>page</p>"); });
  insert_run_with_links(*db_, target_id_, "done", {a.url("/"), "http://localhost:" + std::to_string(a.port()) + "/"});

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(frontier(id),
            (Rows{{a.url("/"), "0", "done", "NULL"},
                  {a.url("/private/page"), "1", "skipped", "Disallowed by robots.txt."},
                  {a.url("/public"), "1", "done", "NULL"},
                  {"http://localhost:" + std::to_string(a.port()) + "/", "0", "skipped",
                   "Private or local network destinations are not crawled."}}));
  std::size_t robots_requests = 0;
  for (const ReceivedRequest& request : a.requests()) robots_requests += request.target == "/robots.txt" ? 1 : 0;
  EXPECT_EQ(robots_requests, 1u);
}

TEST_F(Discovery, TheRealPolicyRefusesLoopbackBeforeAndAtConnectTime) {
  options_.address_policy = nullptr;  // the real policy
  ScriptedHttpServer& a = host(2);
  a.on("/", ScriptedResponse::html(link_to(site_.url("/"))));
  insert_run_with_links(*db_, target_id_, "done", {a.url("/")});
  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(frontier(id),
            (Rows{{a.url("/"), "0", "skipped", "Private or local network destinations are not crawled."}}));
  EXPECT_EQ(a.request_count(), 0u);  // not even its robots.txt

  // Without stored seeds the crawl fetches the site's own root page, with no host check before:
  // the connection itself is refused, and the site never sees a request.
  const std::int64_t fresh_target = insert_target(*db_, site_.url("/fresh"));
  const std::int64_t fresh = new_discovery(10, fresh_target);
  const Status<> refused = crawl(fresh, 10, fresh_target);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), AppError::crawl("Private or local network destinations are not crawled."));
  EXPECT_EQ(site_.request_count(), 0u);
}

TEST_F(Discovery, ARedirectToLoopbackIsRefusedAtConnectTime) {
  // The real policy, with one fixture address standing in for a public site.
  options_.address_policy = [](const http::PeerAddress& address) {
    return address == http::PeerAddress::v4(127, 0, 0, 2) || is_public_address(address);
  };
  ScriptedHttpServer& a = host(2);
  a.on("/jump", ScriptedResponse::redirect(302, site_.url("/admin")));
  a.on("/robots.txt", ScriptedResponse::redirect(301, site_.url("/robots.txt")));
  insert_run_with_links(*db_, target_id_, "done", {a.url("/jump")});

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(frontier(id),
            (Rows{{a.url("/jump"), "0", "failed", "Private or local network destinations are not crawled."}}));
  EXPECT_EQ(row(id).substr(0, 9), "done|1|0|");
  EXPECT_EQ(page_requests(a), 1u);
  EXPECT_EQ(site_.request_count(), 0u);
}

TEST_F(Discovery, AnAddressOfThisMachineIsRefusedBeforeAndAtConnectTime) {
  // Two fixture addresses stand in for public sites; the second is also one of this machine's.
  options_.address_policy = [](const http::PeerAddress& address) {
    return address == http::PeerAddress::v4(127, 0, 0, 2) || address == http::PeerAddress::v4(127, 0, 0, 3);
  };
  options_.interface_addresses = [] { return std::vector<http::PeerAddress>{http::PeerAddress::v4(127, 0, 0, 3)}; };
  ScriptedHttpServer& a = host(2);
  ScriptedHttpServer& own = host(3);
  a.on("/jump", ScriptedResponse::redirect(302, own.url("/admin")));
  insert_run_with_links(*db_, target_id_, "done", {own.url("/"), a.url("/jump")});

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(frontier(id),
            (Rows{{a.url("/jump"), "0", "failed", "Private or local network destinations are not crawled."},
                  {own.url("/"), "0", "skipped", "Private or local network destinations are not crawled."}}));
  EXPECT_EQ(own.request_count(), 0u);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(Discovery, ConnectsDirectlyWhateverProxyTheEnvironmentNames) {
  // Through a proxy the address policy would judge the proxy, not the page's host.
  ScriptedHttpServer proxy{"127.0.0.9"};
  const std::string proxy_url = proxy.url("");
  const ScopedEnvironment http_proxy("http_proxy", proxy_url.c_str());
  const ScopedEnvironment all_proxy("ALL_PROXY", proxy_url.c_str());
  const ScopedEnvironment no_proxy("no_proxy", nullptr);
  const ScopedEnvironment no_proxy_upper("NO_PROXY", nullptr);
  ScriptedHttpServer& a = host(2);
  a.on("/", ScriptedResponse::html(link_to(site_.url("/"))));
  insert_run_with_links(*db_, target_id_, "done", {a.url("/")});

  const std::int64_t id = new_discovery(10);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(proxy.request_count(), 0u);
  EXPECT_EQ(frontier(id), (Rows{{a.url("/"), "0", "done", "NULL"}}));
}

TEST_F(Discovery, CancellingWhileABatchRunsKeepsItsResultsAndWritesNothingMore) {
  ScriptedHttpServer& a = host(2);
  a.on("/slow", [&](const ReceivedRequest&) {
    gate_.arrive_and_wait();
    return ScriptedResponse::html(link_to(site_.url("/")) + link_to("/next"));
  });
  std::vector<std::string> seeds = {a.url("/slow")};
  for (int n = 3; n <= 6; ++n) {
    host(n).otherwise([](const ReceivedRequest&) { return ScriptedResponse::html("<p>page</p>"); });
    seeds.push_back(host(n).url("/"));
  }
  insert_run_with_links(*db_, target_id_, "done", seeds);

  const std::int64_t id = new_discovery(10);
  auto crawling = std::async(std::launch::async, [&] { return crawl(id, 10); });
  ASSERT_TRUE(gate_.wait_for_arrival());
  ASSERT_TRUE(cancel_backlink_discovery(*db_, id).ok());
  const std::string cancelled = row(id);
  gate_.open();
  ASSERT_EQ(crawling.wait_for(kTestWait), std::future_status::ready);
  EXPECT_TRUE(crawling.get().ok());

  EXPECT_EQ(row(id), cancelled);
  EXPECT_EQ(query_cell(*db_, "SELECT status || '|' || detail FROM backlink_discoveries"),
            "cancelled|Cancelled by user.");
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM backlink_frontier WHERE url = '" + a.url("/slow") + "'"), "done");
  EXPECT_EQ(query_cell(*db_, "SELECT source_url || '|' || origin FROM backlinks"), a.url("/slow") + "|discovered");
  // The batch had four of the five seed hosts; nothing after it ran.
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlink_frontier WHERE status = 'done'"), "4");
  EXPECT_EQ(page_requests(a), 1u);
}

TEST_F(Discovery, CancellingDuringTheLastBatchIsNotOverwrittenByTheCompletion) {
  // With nothing left in the queue after this batch, no cycle looks at the row again: only the
  // guard on the closing write keeps the cancellation.
  ScriptedHttpServer& a = host(2);
  a.on("/last", [&](const ReceivedRequest&) {
    gate_.arrive_and_wait();
    return ScriptedResponse::html(link_to(site_.url("/")));
  });
  insert_run_with_links(*db_, target_id_, "done", {a.url("/last")});

  const std::int64_t id = new_discovery(10);
  auto crawling = std::async(std::launch::async, [&] { return crawl(id, 10); });
  ASSERT_TRUE(gate_.wait_for_arrival());
  ASSERT_TRUE(cancel_backlink_discovery(*db_, id).ok());
  gate_.open();
  ASSERT_EQ(crawling.wait_for(kTestWait), std::future_status::ready);
  EXPECT_TRUE(crawling.get().ok());
  EXPECT_EQ(row(id), "cancelled|0|0|Cancelled by user.");
  EXPECT_EQ(query_cell(*db_, "SELECT source_url || '|' || origin FROM backlinks"), a.url("/last") + "|discovered");
}

TEST_F(Discovery, CancellingWhileABatchIsBuiltStopsBeforeTheNextHost) {
  ScriptedHttpServer& a = host(2);
  ScriptedHttpServer& b = host(3);
  a.on("/robots.txt", [&](const ReceivedRequest&) {
    EXPECT_TRUE(cancel_backlink_discovery(*db_, 1).ok());
    return ScriptedResponse::with_type("text/plain", "");
  });
  insert_run_with_links(*db_, target_id_, "done", {a.url("/"), b.url("/")});
  const std::int64_t id = new_discovery(10);
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(crawl(id, 10).ok());
  EXPECT_EQ(a.request_count(), 1u);  // its robots.txt only
  EXPECT_EQ(b.request_count(), 0u);
  EXPECT_EQ(row(id), "cancelled|0|0|Cancelled by user.");
}

TEST_F(Discovery, AnEndingApplicationAbandonsTheCrawlWithoutAnotherWrite) {
  ScriptedHttpServer& a = host(2);
  a.on("/hang", [&](const ReceivedRequest&) {
    gate_.arrive_and_wait();
    return ScriptedResponse::html("<p>late</p>");
  });
  insert_run_with_links(*db_, target_id_, "done", {a.url("/hang")});
  const std::int64_t id = new_discovery(10);
  auto crawling = std::async(std::launch::async, [&] { run_backlink_discovery(*db_, options_, {id, target_id_, 10}, stop_); });
  ASSERT_TRUE(gate_.wait_for_arrival());
  stop_.request_stop();
  // The transfer is aborted; the crawl returns without waiting for the page.
  EXPECT_EQ(crawling.wait_for(test_support::kStuckAfter), std::future_status::ready);
  gate_.open();
  crawling.wait();
  EXPECT_EQ(row(id), "running|0|0|NULL");
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM backlink_frontier"), "pending");
}

// An ending application stops a page's parse as well as its fetch, both for the root page that
// gives the seeds and for a seed page: the crawl returns at once instead of parsing for seconds.
// The stop comes a moment after the page was asked for, when the local fetch is over; had the
// fetch still been running, the stop would have ended it just as promptly.
TEST_F(Discovery, AnEndingApplicationStopsTheParseOfAPageAlreadyFetched) {
  const std::string slow_page = test_support::many_attributes_page(50'000) + link_to("/next");
  // Open gates: they only tell when their page was asked for.
  Gate root_asked;
  Gate seed_asked;
  root_asked.open();
  seed_asked.open();
  site_.on("/", [&](const ReceivedRequest&) {
    root_asked.arrive_and_wait();
    return ScriptedResponse::html(slow_page);
  });
  ScriptedHttpServer& seed = host(2);
  seed.on("/slow", [&](const ReceivedRequest&) {
    seed_asked.arrive_and_wait();
    return ScriptedResponse::html(slow_page);
  });
  // The site of this test has no finished audit, so its root page gives the seeds; another site
  // has one that links to the seed page.
  const std::int64_t audited = insert_target(*db_, host(3).url("/"));
  insert_run_with_links(*db_, audited, "done", {seed.url("/slow")});

  const struct {
    const char* what;
    std::int64_t target_id;
    Gate& asked;
  } cases[] = {{"the root page", target_id_, root_asked}, {"a seed page", audited, seed_asked}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t id = new_discovery(10, c.target_id);
    StopSignal stop;
    auto crawling = std::async(std::launch::async, [&] {
      run_backlink_discovery(*db_, options_, {id, c.target_id, 10}, stop);
    });
    const bool asked = c.asked.wait_for_arrival();
    if (asked) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
    ASSERT_TRUE(asked) << "the page was never asked for";
    // A parse left to run costs its whole 4-second processor budget, so at least 4 s of wall time;
    // a stopped one ends long before, however busy the machine.
    EXPECT_EQ(crawling.wait_for(std::chrono::milliseconds(3500)), std::future_status::ready);
    crawling.wait();
    EXPECT_EQ(row(id), "running|0|0|NULL");
  }
}

TEST_F(Discovery, SourcesFoundCountsEveryDiscoveredBacklinkOfTheSite) {
  ScriptedHttpServer& a = host(2);
  a.on("/", ScriptedResponse::html(link_to(site_.url("/"))));
  insert_run_with_links(*db_, target_id_, "done", {a.url("/")});
  // A manual record of the same source becomes a discovered one.
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO backlinks (target_id, source_url, status) VALUES (?1, ?2, 'missing')",
                      target_id_, a.url("/")));

  const std::int64_t first = new_discovery(10);
  ASSERT_TRUE(crawl(first, 10).ok());
  ASSERT_TRUE(run_sql(*db_, "UPDATE runs SET status = 'failed:gone'"));  // the next crawl finds no seeds
  site_.on("/", ScriptedResponse::html(link_to(host(3).url("/nothing"))));
  const std::int64_t second = new_discovery(10);
  ASSERT_TRUE(crawl(second, 10).ok());

  EXPECT_EQ(row(first).substr(0, 9), "done|1|1|");
  EXPECT_EQ(row(second).substr(0, 9), "done|1|1|");
  EXPECT_EQ(query_cell(*db_, "SELECT status || '|' || origin FROM backlinks"), "live|discovered");
}

TEST_F(Discovery, AFailureIsStoredAsTheDiscoverysDetailUnlessItWasCancelled) {
  const std::int64_t bad_target = insert_target(*db_, "mailto:someone@site.test");
  const std::int64_t failed = new_discovery(10, bad_target);
  run_backlink_discovery(*db_, options_, {failed, bad_target, 10}, stop_);
  EXPECT_EQ(row(failed), "failed|0|0|Invalid URL: Use an absolute HTTP or HTTPS URL.");
  EXPECT_NE(query_cell(*db_, "SELECT completed_at FROM backlink_discoveries WHERE id = " + std::to_string(failed)),
            "NULL");

  // A crawl that fails after a cancel leaves the cancellation as it was.
  const std::int64_t cancelled = new_discovery(10);
  ASSERT_TRUE(cancel_backlink_discovery(*db_, cancelled).ok());
  run_backlink_discovery(*db_, options_, {cancelled, target_id_ + 50, 10}, stop_);
  EXPECT_EQ(row(cancelled), "cancelled|0|0|Cancelled by user.");
}

}  // namespace
}  // namespace zelqor::backlinks
