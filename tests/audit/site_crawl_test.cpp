#include "audit/site_crawl.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <stop_token>
#include <stdexcept>
#include <string>
#include <vector>

#include "audit/crawl_sources.hpp"
#include "audit/crawl_test_support.hpp"
#include "audit/page_signals.hpp"
#include "base/log.hpp"
#include "crawler/page_extraction.hpp"
#include "support/bounded_wait.hpp"
#include "support/scripted_http_server.hpp"

namespace zelqor::audit {
namespace {

using test_support::query_cell;
using test_support::run_sql;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using testing::FakePacing;

std::string page_linking(std::initializer_list<std::string_view> links) {
  std::string html = "<html><head><title>t</title></head><body>";
  for (std::string_view link : links) html += "<a href=\"" + std::string(link) + "\">link</a>";
  return html + "</body></html>";
}

class SiteCrawlTest : public ::testing::Test {
 protected:
  SiteCrawlConfig config(std::uint32_t concurrency, std::uint32_t budget, float rate = 2.0F) {
    return SiteCrawlConfig{
        .client = crawler::build_http_client(crawler::HttpClientOptions{.user_agent = "zelqor/0.1"}).value(),
        .root_url = url::Url::parse(server_.url("/")).value(),
        .user_agent = "zelqor/0.1",
        .crawl_concurrency = concurrency,
        .max_pages = budget,
        .rate_limit_rps = rate,
        .respect_robots_txt = true,
    };
  }

  std::optional<SiteCrawlResult> crawl(const SiteCrawlConfig& config, PageTask task = {}, std::stop_token stop = {}) {
    return crawl_site(config, 1, *db_, CrawlEnvironment{pacing_, std::move(stop), std::move(task)});
  }

  // A page task that answers without the network: `links_of` gives each path's links.
  PageTask offline_task(std::function<std::vector<std::string>(const std::string& path)> links_of) {
    return [this, links_of](const FrontierEntry& entry) {
      ++tasks_run_;
      crawler::CrawledPage record{entry.url};
      record.final_url = entry.url;
      record.status_code = 200;
      record.response_ms = 1;
      record.html_bytes = 10;
      record.depth = entry.depth;
      record.in_sitemap = entry.in_sitemap;
      record.parsed.emplace();
      for (const std::string& link : links_of(std::string(entry.url.path()))) {
        record.parsed->internal_links.push_back(url::Url::parse(link, &entry.url).value());
      }
      return CrawlRecord(std::move(record));
    };
  }

  std::string url(std::string_view path) const { return server_.url(path); }

  ScriptedHttpServer server_;
  std::unique_ptr<db::DbState> db_ = testing::workspace_with_status_log();
  FakePacing pacing_;
  std::atomic<int> tasks_run_{0};
};

struct RecordView {
  std::string requested;
  std::string final_url;
  std::string status;
  std::string fetch_error;
  std::uint32_t depth;
  bool in_sitemap;
  bool parsed;
  friend bool operator==(const RecordView&, const RecordView&) = default;
  friend std::ostream& operator<<(std::ostream& out, const RecordView& r) {
    return out << r.requested << " → " << r.final_url << " [" << r.status << "] '" << r.fetch_error << "' depth "
               << r.depth << (r.in_sitemap ? " sitemap" : "") << (r.parsed ? " parsed" : "");
  }
};

std::vector<RecordView> view(const SiteCrawlResult& result) {
  std::vector<RecordView> out;
  for (const crawler::CrawledPage& page : result.pages) {
    out.push_back(RecordView{page.requested_url.href(), page.final_url ? page.final_url->href() : "",
                             page.status_code ? std::to_string(*page.status_code) : "",
                             page.fetch_error.value_or(""), page.depth, page.in_sitemap, page.parsed.has_value()});
  }
  return out;
}

TEST_F(SiteCrawlTest, CrawlsASiteThroughRobotsSitemapsRedirectsAndErrors) {
  // localhost is another site than 127.0.0.1, though the same server answers: the sitemap it
  // declares there is another site's, and would queue a page of this one if it were read.
  const std::string other_site = "http://localhost:" + std::to_string(server_.port());
  server_.on("/robots.txt", ScriptedResponse::with_type("text/plain",
                                                        "User-agent: *\nDisallow: /shop\nAllow: /shop/public\n"
                                                        "Sitemap: /sitemap_index.xml\n"
                                                        "Sitemap: " + other_site + "/other-sitemap.xml\n"));
  server_.on("/other-sitemap.xml",
             ScriptedResponse::with_type("application/xml", "<urlset><url><loc>" + url("/from-other-sitemap") +
                                                                "</loc></url></urlset>"));
  server_.on("/from-other-sitemap", ScriptedResponse::html(page_linking({})));
  server_.on("/sitemap_index.xml",
             ScriptedResponse::with_type("application/xml",
                                         "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                                         "<sitemap><loc>/sitemaps/pages.xml</loc></sitemap>"
                                         "<sitemap><loc>" + url("/sitemaps/nested.xml") + "</loc></sitemap>"
                                         "</sitemapindex>"));
  server_.on("/sitemaps/pages.xml",
             ScriptedResponse::with_type("application/xml",
                                         "<urlset><url><loc>/</loc></url><url><loc>/only-in-sitemap</loc></url>"
                                         "<url><loc>/shop/secret</loc></url><url><loc>/shop/public/item</loc></url>"
                                         "<url><loc>/about</loc></url></urlset>"));
  server_.on("/sitemaps/nested.xml", ScriptedResponse::with_type(
                                         "text/xml", "<sitemapindex><sitemap><loc>/sitemaps/more.xml</loc></sitemap>"
                                                     "</sitemapindex>"));
  server_.on("/sitemaps/more.xml",
             ScriptedResponse::with_type("text/xml", "<urlset><url><loc>/more#top</loc></url></urlset>"));
  const std::string root_html = page_linking({"/about", "/away", "/missing", "/shop/secret?x=1"});
  server_.on("/", ScriptedResponse::html(root_html));
  server_.on("/about", ScriptedResponse::html(page_linking({"/", "/shop/public/item"})));
  server_.on("/away", ScriptedResponse::redirect(302, other_site + "/"));
  server_.on("/missing", [] {
    ScriptedResponse response = ScriptedResponse::html("<h1>Not here</h1>");
    response.status = 404;
    return response;
  }());
  server_.on("/only-in-sitemap", ScriptedResponse::html(page_linking({"/"})));
  server_.on("/more", ScriptedResponse::html(page_linking({})));
  server_.on("/shop/public/item", ScriptedResponse::with_type("application/pdf", "%PDF"));

  const std::optional<SiteCrawlResult> result = crawl(config(1, 20));
  ASSERT_TRUE(result.has_value());
  // The root first, then the links it found, then the sitemap's URLs in byte order. /about is both
  // in the sitemap and linked: it keeps the queue it entered first, the sitemap's, at depth 0.
  const std::string away = other_site + "/";
  EXPECT_EQ(view(*result),
            (std::vector<RecordView>{
                {url("/"), url("/"), "200", "", 0, false, true},
                {url("/away"), away, "200", "The URL redirected outside the audited site boundary.", 1, false, false},
                {url("/missing"), url("/missing"), "404", "", 1, false, false},
                {url("/about"), url("/about"), "200", "", 0, true, true},
                {url("/more"), url("/more"), "200", "", 0, true, true},
                {url("/only-in-sitemap"), url("/only-in-sitemap"), "200", "", 0, true, true},
                {url("/shop/public/item"), url("/shop/public/item"), "200",
                 "Skipped non-HTML content (application/pdf)", 0, true, false},
                {url("/shop/secret"), "", "", "Disallowed by robots.txt.", 0, true, false},
            }));
  // A record keeps the figures of its page's body text, not the text.
  const crawler::ParsedPage root_page = crawler::extract_page(root_html, url::Url::parse(url("/")).value());
  EXPECT_EQ(result->pages[0].body.word_count, body_word_count(root_page));
  EXPECT_GT(result->pages[0].body.word_count, 0u);
  EXPECT_TRUE(result->pages[0].parsed->body_text.empty());
  EXPECT_TRUE(result->sitemap_found);
  EXPECT_TRUE(result->sitemap_robots_declared);
  EXPECT_FALSE(result->sitemap_limited);
  EXPECT_FALSE(result->crawl_budget_reached);
  EXPECT_EQ(result->sitemap_url_set,
            (std::unordered_set<std::string>{url("/"), url("/only-in-sitemap"), url("/shop/secret"),
                                             url("/shop/public/item"), url("/about"), url("/more")}));

  // Robots first, then the declared same-site sitemaps and /sitemap.xml; the other site's sitemap is
  // never asked for, and neither is the disallowed page.
  std::vector<std::string> targets;
  for (const auto& request : server_.requests()) targets.push_back(request.target);
  EXPECT_EQ(std::vector<std::string>(targets.begin(), targets.begin() + 6),
            (std::vector<std::string>{"/robots.txt", "/sitemap_index.xml", "/sitemap.xml", "/sitemaps/pages.xml",
                                      "/sitemaps/nested.xml", "/sitemaps/more.xml"}));
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/shop/secret"), 0);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/other-sitemap.xml"), 0);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/from-other-sitemap"), 0);

  // One progress text per batch that fetched, and one from the fill that made the refused page's
  // record a pause later (its fill shows it once a quarter of a second has passed).
  EXPECT_EQ(testing::status_log(*db_),
            (std::vector<std::string>{"crawling:1:8", "crawling:2:8", "crawling:3:8", "crawling:4:8", "crawling:5:8",
                                      "crawling:6:8", "crawling:7:8", "crawling:8:8"}));
  // Each one-page batch at 2 requests per second lasts 500 ms: the fake clock moved 100 ms during
  // the batch, so the crawl paused for the rest (the refused URL was still queued after the last).
  EXPECT_EQ(pacing_.pauses, std::vector<CrawlPacing::Clock::duration>(7, std::chrono::milliseconds(400)));
}

TEST_F(SiteCrawlTest, APauseThatEndsLateShortensTheNextOneAndASlowBatchIsNotMadeUpFor) {
  using std::chrono::milliseconds;
  using Pauses = std::vector<CrawlPacing::Clock::duration>;
  const auto chain = [](const std::string& path) -> std::vector<std::string> { return {path + "x"}; };
  // One page per batch at 2 per second: a slot of 500 ms each. The fake clock reads once before
  // the first batch and once after each batch.
  const auto pauses_of = [&](FakePacing pacing) {
    db_ = testing::workspace_with_status_log();
    EXPECT_TRUE(crawl_site(config(1, 4), 1, *db_, CrawlEnvironment{pacing, {}, offline_task(chain)}).has_value());
    return pacing.pauses;
  };
  // 100 ms per batch, and every pause ends 30 ms late: the next batch starts that much into its
  // slot, so its pause is that much shorter.
  EXPECT_EQ(pauses_of(FakePacing({milliseconds(0), milliseconds(100)}, milliseconds(30))),
            (Pauses{milliseconds(400), milliseconds(370), milliseconds(370), milliseconds(370)}));
  // A first batch of 700 ms overruns its slot; the next one still gets a full slot of its own.
  EXPECT_EQ(pauses_of(FakePacing({milliseconds(0), milliseconds(700), milliseconds(100)}, {})),
            (Pauses{milliseconds(400), milliseconds(400), milliseconds(400)}));
}

TEST_F(SiteCrawlTest, BatchesAreAsWideAsTheConcurrencyAndRefusedUrlsTakeNoSlot) {
  server_.on("/robots.txt", ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /private\n"));
  const auto links = [](const std::string& path) -> std::vector<std::string> {
    if (path != "/") return {};
    return {"/private/1", "/a", "/b", "/private/2", "/c", "/d", "/e", "/f"};
  };
  // The clock reads before the first batch, once per refused URL as its record is made (the
  // records take no time here) and once after each batch, which lasts 100 ms.
  using std::chrono::milliseconds;
  FakePacing pacing({milliseconds(0), milliseconds(100), milliseconds(0), milliseconds(0), milliseconds(100)}, {});
  const std::optional<SiteCrawlResult> result =
      crawl_site(config(4, 100, 20.0F), 1, *db_, CrawlEnvironment{pacing, {}, offline_task(links)});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(tasks_run_, 7);
  // Batch 1: the root; batch 2: /a to /d (both refused URLs recorded on the way); batch 3: /e, /f.
  EXPECT_EQ(testing::status_log(*db_), (std::vector<std::string>{"crawling:1:9", "crawling:7:9", "crawling:9:9"}));
  // At 20 per second one fetch needs 50 ms and four need 200 ms, so only the four-fetch batch
  // pauses. Refused URLs do not count.
  EXPECT_EQ(pacing.pauses, std::vector<CrawlPacing::Clock::duration>{milliseconds(100)});
}

TEST_F(SiteCrawlTest, TheBudgetEndsTheCrawlAndSaysWhetherUrlsWereLeft) {
  struct Case {
    std::uint32_t budget;
    bool reached;
  };
  // The root and four linked pages: five pages in all.
  for (const Case& c : {Case{3, true}, Case{5, false}}) {
    SCOPED_TRACE(c.budget);
    db_ = testing::workspace_with_status_log();
    tasks_run_ = 0;
    const auto links = [](const std::string& path) -> std::vector<std::string> {
      return path == "/" ? std::vector<std::string>{"/a", "/b", "/c", "/d"} : std::vector<std::string>{"/"};
    };
    const std::optional<SiteCrawlResult> result = crawl(config(2, c.budget), offline_task(links));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->pages.size(), c.budget);
    EXPECT_EQ(tasks_run_, static_cast<int>(c.budget));
    EXPECT_EQ(result->crawl_budget_reached, c.reached);
  }
}

TEST_F(SiteCrawlTest, BudgetConcurrencyAndRateAreClampedToTheirLimits) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::uint32_t concurrency;
    std::uint32_t budget;
    float rate;
    std::vector<std::string> statuses;  // one per batch: its width shows the concurrency
    std::vector<CrawlPacing::Clock::duration> pauses;
  };
  // The fake clock moves 100 ms during each batch; a batch of n fetches must last n ÷ rate.
  const std::vector<Case> cases = {
      {"no concurrency is one page at a time", 0, 3, 20.0F, {"crawling:1:3", "crawling:2:3", "crawling:3:3"}, {}},
      {"a concurrency of 20 is 8", 20, 17, 20.0F, {"crawling:1:17", "crawling:9:17", "crawling:17:17"},
       {milliseconds(300), milliseconds(300)}},
      {"a rate of 0 is 0.25 per second", 1, 2, 0.0F, {"crawling:1:2", "crawling:2:2"},
       {milliseconds(3900), milliseconds(3900)}},
      {"a rate of 1000 is 20 per second", 8, 9, 1000.0F, {"crawling:1:9", "crawling:9:9"}, {milliseconds(300)}},
      {"a budget of 0 is 1", 1, 0, 20.0F, {"crawling:1:1"}, {}},
  };
  const auto links = [](const std::string& path) -> std::vector<std::string> {
    std::vector<std::string> found;
    if (path == "/") {
      for (int i = 0; i < 30; ++i) found.push_back("/p" + std::to_string(i));
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_ = testing::workspace_with_status_log();
    FakePacing pacing;
    const std::optional<SiteCrawlResult> result =
        crawl_site(config(c.concurrency, c.budget, c.rate), 1, *db_, CrawlEnvironment{pacing, {}, offline_task(links)});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->crawl_budget_reached);
    EXPECT_EQ(testing::status_log(*db_), c.statuses);
    EXPECT_EQ(pacing.pauses, c.pauses);
  }

  // A budget above a thousand pages is a thousand.
  db_ = testing::workspace_with_status_log();
  const auto many_links = [](const std::string& path) -> std::vector<std::string> {
    std::vector<std::string> found;
    if (path == "/") {
      for (int i = 0; i < 1100; ++i) found.push_back("/p" + std::to_string(i));
    }
    return found;
  };
  const std::optional<SiteCrawlResult> result = crawl(config(8, 5000, 20.0F), offline_task(many_links));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->pages.size(), 1000u);
  EXPECT_TRUE(result->crawl_budget_reached);
}

TEST_F(SiteCrawlTest, OnlyTwiceTheBudgetOfSitemapUrlsIsQueuedAndALinkToAnotherKeepsItsSitemapMark) {
  // With a budget of 2 the first four sitemap URLs in byte order are queued; /s5 is not, so the
  // root's link to it enters the frontier as a link, one deeper, yet marked as listed.
  server_.on("/sitemap.xml", ScriptedResponse::with_type("application/xml",
                                                         "<urlset><url><loc>/s5</loc></url><url><loc>/s1</loc></url>"
                                                         "<url><loc>/s4</loc></url><url><loc>/s2</loc></url>"
                                                         "<url><loc>/s3</loc></url></urlset>"));
  const auto links = [](const std::string& path) -> std::vector<std::string> {
    return path == "/" ? std::vector<std::string>{"/s5", "/s1"} : std::vector<std::string>{};
  };
  const std::optional<SiteCrawlResult> result = crawl(config(1, 2), offline_task(links));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(view(*result), (std::vector<RecordView>{
                               {url("/"), url("/"), "200", "", 0, false, true},
                               {url("/s5"), url("/s5"), "200", "", 1, true, true},
                           }));
  EXPECT_TRUE(result->crawl_budget_reached);
  EXPECT_EQ(result->sitemap_url_set.size(), 5u);
}

TEST_F(SiteCrawlTest, ACancelIsNoticedBeforeTheNextBatch) {
  const auto links = [](const std::string&) -> std::vector<std::string> { return {"/a", "/b", "/c"}; };
  PageTask counting = offline_task(links);
  const PageTask cancelling = [&](const FrontierEntry& entry) {
    CrawlRecord record = counting(entry);
    if (entry.url.path() == "/a") run_sql(*db_, "UPDATE runs SET status = 'cancelled' WHERE id = 1");
    return record;
  };
  EXPECT_EQ(crawl(config(1, 20), cancelling), std::nullopt);
  // The batch in flight finished; none started after it.
  EXPECT_EQ(tasks_run_, 2);
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs"), "cancelled");
}

// A clock whose reads the crawl makes while it fills a batch: once the run's progress shows
// `after` records it plays the cancel or the stop, and from then on counts the reads the crawl
// still makes. Each read moves the clock 100 ms on.
class InterruptingPacing final : public CrawlPacing {
 public:
  InterruptingPacing(db::DbState& db, std::size_t after, std::function<void()> interrupt)
      : db_(db), after_(after), interrupt_(std::move(interrupt)) {}

  [[nodiscard]] Clock::time_point now() const override {
    if (interrupted_) {
      ++reads_after_;
    } else if (recorded() >= after_) {
      interrupt_();
      interrupted_ = true;
    }
    now_ += std::chrono::milliseconds(100);
    return now_;
  }
  void pause(Clock::duration) override {}

  [[nodiscard]] bool interrupted() const { return interrupted_; }
  [[nodiscard]] int reads_after() const { return reads_after_; }

 private:
  // The records the last progress text counts ("crawling:RECORDED:TOTAL").
  std::size_t recorded() const {
    const std::string status = query_cell(db_, "SELECT status FROM runs WHERE id = 1");
    if (!status.starts_with("crawling:")) return 0;
    return std::stoul(status.substr(9, status.find(':', 9) - 9));
  }

  db::DbState& db_;
  const std::size_t after_;
  const std::function<void()> interrupt_;
  mutable bool interrupted_ = false;
  mutable int reads_after_ = 0;
  mutable Clock::time_point now_{};
};

TEST_F(SiteCrawlTest, ACancelOrAStopDuringAFillOfDisallowedEntriesEndsTheCrawlThere) {
  // robots.txt keeps out everything but the root, which links to 300 pages: one fill makes 300
  // disallowed records, one after another.
  server_.on("/robots.txt", ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /\nAllow: /$\n"));
  const auto links = [](const std::string& path) {
    std::vector<std::string> out;
    if (path == "/") {
      for (int i = 0; i < 300; ++i) out.push_back("/p" + std::to_string(i));
    }
    return out;
  };
  struct Case {
    const char* name;
    bool stop;  // else a cancel of the run
  };
  for (const Case& c : {Case{"the run is cancelled", false}, Case{"the process is stopping", true}}) {
    SCOPED_TRACE(c.name);
    db_ = testing::workspace_with_status_log();
    std::stop_source stop;
    InterruptingPacing pacing(*db_, 20, [&] {
      if (c.stop) {
        stop.request_stop();
      } else {
        run_sql(*db_, "UPDATE runs SET status = 'cancelled' WHERE id = 1");
      }
    });
    const auto result =
        crawl_site(config(4, 1000), 1, *db_, CrawlEnvironment{pacing, stop.get_token(), offline_task(links)});
    EXPECT_FALSE(result.has_value()) << "the crawl went on past the interruption";
    ASSERT_TRUE(pacing.interrupted()) << "the fill never showed 20 records";
    // Each record the fill makes reads the clock once: it made at most the one under way.
    EXPECT_LE(pacing.reads_after(), 1);
    // The progress moved with the fill before the interruption: after the root's batch, the
    // fill's records every quarter of a second (every third read of this clock).
    const std::vector<std::string> statuses = testing::status_log(*db_);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 3),
              (std::vector<std::string>{"crawling:1:301", "crawling:4:301", "crawling:7:301"}));
  }
}

// Requests a stop when the scope ends.
class StopOnExit {
 public:
  explicit StopOnExit(std::stop_source& stop) : stop_(stop) {}
  StopOnExit(const StopOnExit&) = delete;
  StopOnExit& operator=(const StopOnExit&) = delete;
  ~StopOnExit() { stop_.request_stop(); }

 private:
  std::stop_source& stop_;
};

TEST_F(SiteCrawlTest, ACancelWhileRobotsTxtOrASitemapIsReadEndsTheCrawlThere) {
  constexpr std::chrono::milliseconds kLongWait = std::chrono::minutes(10);
  struct Case {
    const char* name;
    const char* robots;  // nullptr: robots.txt never answers
    const char* silent;  // the request the cancel comes during
  };
  const Case cases[] = {{"robots.txt", nullptr, "/robots.txt"},
                        {"a sitemap", "User-agent: *\nSitemap: /slow.xml\n", "/slow.xml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server;
    ScriptedResponse silent;
    silent.never_answer = true;
    server.on(c.silent, silent);
    if (c.robots != nullptr) server.on("/robots.txt", ScriptedResponse::with_type("text/plain", c.robots));
    db_ = testing::workspace_with_status_log();
    SiteCrawlConfig settings = config(1, 10);
    settings.root_url = url::Url::parse(server.url("/")).value();
    // Left to their own time limits, the silent requests would last far longer than the wait
    // below: only the cancel can end them in time.
    settings.client =
        crawler::build_http_client(crawler::HttpClientOptions{.user_agent = "zelqor/0.1", .request_timeout = kLongWait})
            .value();
    settings.robots_request.timeout = kLongWait;
    settings.sitemap_request.timeout = kLongWait;
    const auto asked = [&server](std::string_view target) {
      const auto requests = server.requests();
      return std::any_of(requests.begin(), requests.end(),
                         [&](const auto& request) { return request.target == target; });
    };
    std::stop_source stop;
    auto crawled = std::async(std::launch::async, [&] {
      return crawl(settings, offline_task([](const std::string&) { return std::vector<std::string>(); }),
                   stop.get_token());
    });
    // Declared after the future, so it runs first: a crawl that missed the cancel is ended by the
    // stop instead of keeping the future's destructor waiting on its request.
    const StopOnExit stop_on_exit{stop};
    ASSERT_TRUE(test_support::eventually([&] { return asked(c.silent); }));
    run_sql(*db_, "UPDATE runs SET status = 'cancelled' WHERE id = 1");
    ASSERT_TRUE(test_support::ready_within(crawled)) << "the cancel did not reach the request for " << c.silent;
    EXPECT_FALSE(crawled.get().has_value());
    // The request in flight was given up for the cancel rather than waited out: nothing was
    // asked for after it (the conventional /sitemap.xml comes next), and no page either.
    EXPECT_FALSE(asked("/sitemap.xml"));
    EXPECT_EQ(tasks_run_, 0);
  }
}

TEST_F(SiteCrawlTest, ARootRedirectedOffTheSiteIsOneFailedRecordWhoseLinksAreNotFollowed) {
  // The other site's page links back into the audited site; those links must not be crawled.
  const PageTask redirected = [this](const FrontierEntry& entry) {
    ++tasks_run_;
    crawler::CrawledPage record{entry.url};
    record.final_url = url::Url::parse("https://elsewhere.example/").value();
    record.status_code = 200;
    record.response_ms = 1;
    record.html_bytes = 10;
    record.parsed.emplace();
    record.parsed->internal_links.push_back(url::Url::parse(url("/back-home")).value());
    return CrawlRecord(std::move(record));
  };
  const std::optional<SiteCrawlResult> result = crawl(config(4, 20), redirected);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(view(*result), (std::vector<RecordView>{{url("/"), "https://elsewhere.example/", "200",
                                                      "The URL redirected outside the audited site boundary.", 0,
                                                      false, false}}));
  EXPECT_EQ(tasks_run_, 1);
  EXPECT_FALSE(result->crawl_budget_reached);
}

TEST_F(SiteCrawlTest, AFailingCancelCheckOrProgressWriteBetweenBatchesDoesNotEndTheCrawl) {
  const auto links = [](const std::string& path) -> std::vector<std::string> {
    return path == "/" ? std::vector<std::string>{"/a", "/b"} : std::vector<std::string>{};
  };
  struct Case {
    const char* name;
    const char* sql;
  };
  for (const Case& c : {Case{"the run cannot be read", "DELETE FROM runs"},
                        Case{"the status cannot be written",
                             "CREATE TRIGGER refuse_status BEFORE UPDATE OF status ON runs "
                             "BEGIN SELECT RAISE(ABORT, 'status refused'); END"}}) {
    SCOPED_TRACE(c.name);
    db_ = testing::workspace_with_status_log();
    ASSERT_TRUE(run_sql(*db_, c.sql));
    const std::optional<SiteCrawlResult> result = crawl(config(1, 20), offline_task(links));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->pages.size(), 3u);
  }
}

TEST_F(SiteCrawlTest, ATaskThatThrowsIsLoggedAndLeavesNoRecord) {
  std::ostringstream log_output;
  log::install(*log::Filter::parse("zelq_audit=warn"), std::make_shared<spdlog::sinks::ostream_sink_mt>(log_output));
  PageTask pages = offline_task([](const std::string& path) -> std::vector<std::string> {
    return path == "/" ? std::vector<std::string>{"/boom", "/fine"} : std::vector<std::string>{};
  });
  const PageTask throwing = [&](const FrontierEntry& entry) {
    if (entry.url.path() == "/boom") throw std::runtime_error("parser exploded");
    return pages(entry);
  };
  const std::optional<SiteCrawlResult> result = crawl(config(2, 20), throwing);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->pages.size(), 2u);
  EXPECT_EQ(result->pages[1].requested_url.href(), url("/fine"));
  EXPECT_NE(log_output.str().find("site crawl task failed: parser exploded"), std::string::npos) << log_output.str();
  log::install(log::Filter::default_filter(), std::make_shared<spdlog::sinks::ostream_sink_mt>(std::cout));
}

TEST_F(SiteCrawlTest, WithoutRobotsOrSitemapsEveryUrlIsAllowedAndAOnePageSiteTakesOneBatch) {
  server_.on("/robots.txt", [] {
    ScriptedResponse response = ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /\n");
    response.status = 500;
    return response;
  }());
  server_.on("/", ScriptedResponse::html("<title>Alone</title>"));
  const std::optional<SiteCrawlResult> result = crawl(config(4, 10));
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->pages.size(), 1u);
  EXPECT_TRUE(result->pages[0].parsed.has_value());
  EXPECT_FALSE(result->sitemap_found || result->sitemap_robots_declared || result->sitemap_limited);
  EXPECT_EQ(testing::status_log(*db_), std::vector<std::string>{"crawling:1:1"});
  EXPECT_TRUE(pacing_.pauses.empty());
}

TEST(WakeablePacing, ACancelOrAStopEndsAPauseAtOnce) {
  // Each pause would last a minute; the wait for it is bounded so that a broken wake fails the
  // test instead of hanging it.
  const auto pause_ends_within = [](WakeablePacing& pacing, const std::function<void()>& wake) {
    auto paused = std::async(std::launch::async, [&] { pacing.pause(std::chrono::minutes(1)); });
    wake();
    return paused.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  };
  RunWakes wakes;
  {
    WakeablePacing pacing(&wakes, 7, {});
    wakes.wake(8);  // another run's cancel is not this crawl's
    EXPECT_TRUE(pause_ends_within(pacing, [&] { wakes.wake(7); }));
  }
  std::stop_source stop;
  WakeablePacing pacing(&wakes, 7, stop.get_token());
  EXPECT_TRUE(pause_ends_within(pacing, [&] { stop.request_stop(); }));
  // The crawl that is gone is no longer listed; waking it does nothing.
  wakes.wake(9);
}

TEST(ReadSitemaps, StopsAtTwelveDocumentsOrFiveThousandUrls) {
  struct Case {
    const char* name;
    int listed_documents;  // by the index, besides the index itself and /sitemap.xml
    int urls_per_document;
    std::size_t urls;
    bool limited;
  };
  const std::vector<Case> cases = {
      {"twelve documents in all", 10, 1, 10, false},
      {"a thirteenth stays unread", 11, 1, 10, true},
      {"a 6000-URL document fills the set to 5000", 1, 6000, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server;
    std::string index = "<sitemapindex>";
    for (int d = 0; d < c.listed_documents; ++d) {
      const std::string path = "/s" + std::to_string(d) + ".xml";
      index += "<sitemap><loc>" + path + "</loc></sitemap>";
      std::string urlset = "<urlset>";
      for (int u = 0; u < c.urls_per_document; ++u) {
        urlset += "<url><loc>/d" + std::to_string(d) + "/p" + std::to_string(u) + "</loc></url>";
      }
      server.on(path, ScriptedResponse::with_type("text/xml", urlset + "</urlset>"));
    }
    server.on("/index.xml", ScriptedResponse::with_type("text/xml", index + "</sitemapindex>"));
    crawler::RobotsRules robots;
    robots.sitemaps.push_back(url::Url::parse(server.url("/index.xml")).value());
    const auto client = crawler::build_http_client("zelqor/0.1").value();
    const url::Url root = url::Url::parse(server.url("/")).value();

    const SitemapInventory inventory = read_sitemaps(*client, root, &robots, crawler::kSitemapRequest, {});
    EXPECT_TRUE(inventory.found);
    EXPECT_EQ(inventory.urls.size(), c.urls);
    EXPECT_EQ(inventory.limited, c.limited);
    EXPECT_LE(server.request_count(), kMaxSitemapDocuments);
  }
}

TEST(ReadSitemaps, ReadsADocumentOnceHoweverOftenItIsListed) {
  // robots.txt names both documents, /sitemap.xml is also the conventional one, and the index
  // lists itself and /sitemap.xml twice.
  ScriptedHttpServer server;
  server.on("/index.xml", ScriptedResponse::with_type("text/xml",
                                                      "<sitemapindex><sitemap><loc>/index.xml</loc></sitemap>"
                                                      "<sitemap><loc>/sitemap.xml</loc></sitemap>"
                                                      "<sitemap><loc>/sitemap.xml</loc></sitemap></sitemapindex>"));
  server.on("/sitemap.xml", ScriptedResponse::with_type("text/xml", "<urlset><url><loc>/p</loc></url></urlset>"));
  crawler::RobotsRules robots;
  robots.sitemaps = {url::Url::parse(server.url("/index.xml")).value(),
                     url::Url::parse(server.url("/sitemap.xml")).value()};
  const auto client = crawler::build_http_client("zelqor/0.1").value();

  const SitemapInventory inventory =
      read_sitemaps(*client, url::Url::parse(server.url("/")).value(), &robots, crawler::kSitemapRequest, {});
  EXPECT_EQ(inventory.urls, std::unordered_set<std::string>{server.url("/p")});
  std::vector<std::string> targets;
  for (const auto& request : server.requests()) targets.push_back(request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/index.xml", "/sitemap.xml"}));
}

}  // namespace
}  // namespace zelqor::audit
