#include "audit/kept_links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit/crawl_test_support.hpp"
#include "audit/site_analysis.hpp"
#include "audit/site_audit_storage.hpp"
#include "audit/site_crawl.hpp"
#include "support/scripted_http_server.hpp"

namespace zelqor::audit {
namespace {

using test_support::query_cells;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using Rows = std::vector<std::vector<std::string>>;

std::string page_linking(const std::vector<std::string>& links) {
  std::string html = "<!doctype html><html lang=\"en\"><head><title>t</title></head><body><h1>t</h1>";
  for (const std::string& link : links) html += "<a href=\"" + link + "\">link</a>";
  return html + "</body></html>";
}

std::vector<std::string> numbered(std::string_view prefix, int count) {
  std::vector<std::string> links;
  for (int i = 0; i < count; ++i) links.push_back(std::string(prefix) + std::to_string(i));
  return links;
}

// A crawl of a three-page site with a small bound on the links it keeps, then its analysis and
// storage as the site audit does them. / links /a and /b; /a has ten internal links (each named
// twice) and two external ones; /b links back to / and /a.
class KeptLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.on("/", ScriptedResponse::html(page_linking({"/a", "/b"})));
    std::vector<std::string> a_links = numbered("/x", 10);
    const std::vector<std::string> again = a_links;
    a_links.insert(a_links.end(), again.begin(), again.end());
    a_links.push_back("https://other.example/1");
    a_links.push_back("https://other.example/2");
    server_.on("/a", ScriptedResponse::html(page_linking(a_links)));
    server_.on("/b", ScriptedResponse::html(page_linking({"/", "/a"})));
  }

  // Crawls with room for `kept_link_bytes`, analyses and stores; the pages by path with their four
  // link counts, then every link row by page path.
  void crawl_and_store(std::size_t kept_link_bytes) {
    const url::Url root = url::Url::parse(server_.url("/")).value();
    const SiteCrawlConfig config{
        .client = crawler::build_http_client(crawler::HttpClientOptions{.user_agent = "zelqor/0.1"}).value(),
        .root_url = root,
        .user_agent = "zelqor/0.1",
        .crawl_concurrency = 1,
        .max_pages = 3,
        .rate_limit_rps = 20.0F,
        .respect_robots_txt = true,
        .kept_link_bytes = kept_link_bytes,
    };
    testing::FakePacing pacing;
    std::optional<SiteCrawlResult> crawl = crawl_site(config, 1, *db_, CrawlEnvironment{pacing, {}, {}});
    ASSERT_TRUE(crawl);
    const SiteAnalysis analysis = analyze_site(1, root, *crawl, settings::ScoringWeights{}, false);
    ASSERT_TRUE(store_site_audit(*db_, 1, *crawl, analysis, settings::ScoringWeights{}, false, "{}").ok());
  }

  // Paths stand in for the server's URLs in the rows read back.
  Rows rows(std::string_view sql) {
    Rows read = query_cells(*db_, sql);
    const std::string origin = server_.url("");
    for (auto& row : read) {
      for (std::string& cell : row) {
        for (std::size_t at = cell.find(origin); at != std::string::npos; at = cell.find(origin)) {
          cell.replace(at, origin.size(), "");
        }
      }
    }
    return read;
  }

  Rows link_counts() {
    return rows("SELECT url, internal_links, unique_internal_links, external_links, unique_external_links "
                "FROM pages ORDER BY id");
  }

  ScriptedHttpServer server_;
  std::unique_ptr<db::DbState> db_ = testing::workspace_with_status_log();
};

const Rows kTrueLinkCounts = {{"/", "2", "2", "0", "0"}, {"/a", "20", "10", "2", "2"}, {"/b", "2", "2", "0", "0"}};

TEST_F(KeptLinksTest, UnderTheBoundEveryLinkIsStoredAndNoPageGetsANote) {
  crawl_and_store(kMaxKeptLinkBytesPerRun);
  EXPECT_EQ(link_counts(), kTrueLinkCounts);
  EXPECT_EQ(rows("SELECT p.url, COUNT(*) FROM page_links l JOIN pages p ON p.id = l.page_id GROUP BY p.id "
                 "ORDER BY p.id"),
            (Rows{{"/", "2"}, {"/a", "12"}, {"/b", "2"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM findings WHERE code = 'SOURCE_EXTRACTION_LIMIT'"), (Rows{{"0"}}));
}

TEST_F(KeptLinksTest, LinksBeyondTheBoundAreCountedNotStoredAndThePageSaysHowMany) {
  // Room for the root's two links and three of /a's: /a keeps /x0../x2, and its external list
  // only its first link; /b keeps just its first link.
  std::size_t room = 0;
  for (const char* path : {"/a", "/b", "/x0", "/x1", "/x2"}) {
    room += sizeof(url::Url) + url::Url::parse(server_.url(path)).value().href().size();
  }
  crawl_and_store(room);

  // The pages are those of an unbounded crawl (the frontier saw every link of the root, /b among
  // them) and carry their true link counts.
  EXPECT_EQ(link_counts(), kTrueLinkCounts);
  EXPECT_EQ(rows("SELECT p.url, l.to_url, l.link_type FROM page_links l JOIN pages p ON p.id = l.page_id "
                 "ORDER BY p.id, l.to_url"),
            (Rows{{"/", "/a", "internal"},
                  {"/", "/b", "internal"},
                  {"/a", "/x0", "internal"},
                  {"/a", "/x1", "internal"},
                  {"/a", "/x2", "internal"},
                  {"/a", "https://other.example/1", "external"},
                  {"/b", "/", "internal"}}));
  // 17 of /a's internal entries and one external entry were not kept; one of /b's.
  EXPECT_EQ(rows("SELECT p.url, f.evidence FROM findings f JOIN pages p ON p.id = f.page_id "
                 "WHERE f.code = 'SOURCE_EXTRACTION_LIMIT' ORDER BY p.id"),
            (Rows{{"/a", "Link storage reached the run's safety limit: 18 of this page's links were counted "
                         "but not stored."},
                  {"/b", "Link storage reached the run's safety limit: 1 of this page's links were counted but "
                         "not stored."}}));
  // A page beyond the bound is still judged to have internal and external links.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM findings WHERE code IN ('INTERNAL_LINKS_MISSING', "
                 "'EXTERNAL_EVIDENCE_MISSING') AND page_id IN (SELECT id FROM pages WHERE url LIKE '%/a')"),
            (Rows{{"0"}}));
}

}  // namespace
}  // namespace zelqor::audit
