#include "audit/internal_authority.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audit/site_fixtures.hpp"

namespace zelqor::audit {
namespace {

using testing::analysed_page;
using testing::failed_page;
using testing::site_url;

// The index of every record by its key, the first record winning, as the site analysis builds it.
UrlIndex index_of(const std::vector<CrawlRecord>& records, UrlKeys& keys) {
  UrlIndex index;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const url::Url& url = records[i].final_url ? *records[i].final_url : records[i].requested_url;
    if (auto key = keys.key(url)) index.emplace(*key, i);
  }
  return index;
}

InternalAuthority authority_of(const std::vector<crawler::CrawledPage>& pages) {
  const std::vector<CrawlRecord> records(pages.begin(), pages.end());
  const url::Url root = site_url("/");
  UrlKeys keys(root);
  return compute_internal_authority(records, index_of(records, keys), keys);
}

TEST(InternalAuthority, RanksTheLinkGraphsOfTheTable) {
  struct Case {
    const char* name;
    std::vector<crawler::CrawledPage> records;
    std::vector<std::uint8_t> authority;
    std::vector<std::uint32_t> inbound;
  };
  const std::vector<Case> cases = {
      {"one page", {analysed_page("/", "a", {})}, {100}, {0}},
      {"two pages linking to each other",
       {analysed_page("/", "a", {"/b"}), analysed_page("/b", "b", {"/"})},
       {100, 100},
       {1, 1}},
      // Still moving at the last iterations: 96 after the thirtieth, 95 after the twenty-ninth.
      {"a pair linked both ways with a third page linking in",
       {analysed_page("/", "a", {"/b"}), analysed_page("/b", "b", {"/"}), analysed_page("/c", "c", {"/"})},
       {100, 96, 10},
       {2, 1, 0}},
      {"chain a to b to c",
       {analysed_page("/", "a", {"/b"}), analysed_page("/b", "b", {"/c"}), analysed_page("/c", "c", {})},
       {39, 72, 100},
       {0, 1, 1}},
      {"a hub linked both ways with three leaves",
       {analysed_page("/", "hub", {"/1", "/2", "/3"}), analysed_page("/1", "1", {"/"}),
        analysed_page("/2", "2", {"/"}), analysed_page("/3", "3", {"/"})},
       {100, 36, 36, 36},
       {3, 1, 1, 1}},
      {"three leaves that only link to the hub",
       {analysed_page("/", "hub", {}), analysed_page("/1", "1", {"/"}), analysed_page("/2", "2", {"/"}),
        analysed_page("/3", "3", {"/"})},
       {100, 28, 28, 28},
       {3, 0, 0, 0}},
      {"every page dangling", {analysed_page("/", "a", {}), analysed_page("/b", "b", {})}, {100, 100}, {0, 0}},
      // A self-link is an edge like any other, so the page is not dangling; repeated links count once.
      {"self-links and repeated links",
       {analysed_page("/", "a", {"/", "/b", "/b", "/b"}), analysed_page("/b", "b", {})},
       {100, 100},
       {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InternalAuthority result = authority_of(c.records);
    EXPECT_EQ(result.authority, c.authority);
    EXPECT_EQ(result.inbound_links, c.inbound);
  }
}

TEST(InternalAuthority, LinksToFailedOrUnknownPagesAreNotEdges) {
  // The failed page and the never-crawled page take no rank: / is dangling like /b.
  const InternalAuthority result =
      authority_of({analysed_page("/", "a", {"/gone", "/never-crawled", "https://other.example/"}),
                    failed_page("/gone", std::nullopt, 404), analysed_page("/b", "b", {})});
  EXPECT_EQ(result.authority, (std::vector<std::uint8_t>{100, 0, 100}));
  EXPECT_EQ(result.inbound_links, (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(InternalAuthority, WithoutAnalysedPagesEverythingIsZero) {
  const InternalAuthority result =
      authority_of({failed_page("/", "Request timed out after 30 seconds."), failed_page("/b", std::nullopt, 500)});
  EXPECT_EQ(result.authority, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(result.inbound_links, (std::vector<std::uint32_t>{0, 0}));
  EXPECT_TRUE(result.top_pages.empty());
}

TEST(InternalAuthority, TopPagesAreTheFiveBestWithTiesInPageOrder) {
  // Ten pages of equal rank, but /9 is linked from /8 and rises above all others; the rest tie
  // and keep page order.
  std::vector<crawler::CrawledPage> records;
  for (int i = 0; i < 10; ++i) {
    const std::string path = "/" + std::to_string(i);
    records.push_back(i == 8 ? analysed_page(path, "t", {"/9"}, "", 2) : analysed_page(path, "t", {}, "", 1));
  }
  const InternalAuthority result = authority_of(records);
  ASSERT_EQ(result.top_pages.size(), 5u);
  EXPECT_EQ(result.top_pages[0], (AuthorityPage{site_url("/9").href(), 100, 1, 1}));
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(result.top_pages[i].url, site_url("/" + std::to_string(i - 1)).href());
    EXPECT_EQ(result.top_pages[i].authority, result.authority[0]);
  }

  // Without that link all ten tie at 100 and the first five are kept.
  records[8] = analysed_page("/8", "t", {});
  std::vector<std::string> urls;
  for (const AuthorityPage& page : authority_of(records).top_pages) urls.push_back(page.url);
  EXPECT_EQ(urls, (std::vector<std::string>{site_url("/0").href(), site_url("/1").href(), site_url("/2").href(),
                                            site_url("/3").href(), site_url("/4").href()}));
}

TEST(InternalAuthority, AmongTopPagesOfEqualAuthorityTheMoreLinkedComeFirst) {
  // /2 and /4 each have two sources of two links, / has one source of one link: all three rank
  // the same, and / comes first in page order.
  const InternalAuthority result = authority_of(
      {analysed_page("/", "t", {}), analysed_page("/1", "t", {"/2", "/4"}), analysed_page("/2", "t", {}),
       analysed_page("/3", "t", {"/2", "/4"}), analysed_page("/4", "t", {}), analysed_page("/5", "t", {"/"})});
  std::vector<std::string> urls;
  std::vector<std::uint8_t> authority;
  std::vector<std::uint32_t> inbound;
  for (const AuthorityPage& page : result.top_pages) {
    urls.push_back(page.url);
    authority.push_back(page.authority);
    inbound.push_back(page.inbound_links);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{site_url("/2").href(), site_url("/4").href(), site_url("/").href(),
                                            site_url("/1").href(), site_url("/3").href()}));
  EXPECT_EQ(authority, (std::vector<std::uint8_t>{100, 100, 100, 54, 54}));
  EXPECT_EQ(inbound, (std::vector<std::uint32_t>{2, 2, 1, 0, 0}));
}

TEST(UrlKey, IsTheCrawlFormOnTheRootsSchemeAndHost) {
  const url::Url root = site_url("/");
  EXPECT_EQ(url_key(testing::url_of("http://www.site.example/a?x=1#f"), root), "https://site.example/a");
  EXPECT_EQ(url_key(testing::url_of("https://other.example/a"), root), std::nullopt);
  EXPECT_EQ(url_key(testing::url_of("https://site.example/report.PDF"), root), std::nullopt);
  UrlKeys keys(root);
  // Remembered answers are the same answers, absent ones included.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(keys.key(testing::url_of("http://www.site.example/a?x=1")), "https://site.example/a");
    EXPECT_EQ(keys.key(testing::url_of("https://site.example/feed.xml")), std::nullopt);
  }
}

TEST(UrlKey, RemembersAnswersWithinACountAndAByteBound) {
  // Short URLs reach the count with a few MiB remembered; URLs near the crawl's URL limit, each
  // with its key about 4 KB, reach the bytes after a few thousand.
  constexpr std::size_t kLongPath = 1900;
  struct Case {
    const char* name;
    std::size_t path_bytes;
    std::size_t urls;
    bool stops_at_count;  // else at the bytes
  };
  const Case cases[] = {
      {"many short URLs", 0, UrlKeys::kMaxRemembered + 100, true},
      {"fewer long URLs", kLongPath, UrlKeys::kMaxRememberedBytes / (2 * kLongPath) + 300, false},
  };
  const url::Url root = site_url("/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UrlKeys keys(root);
    std::vector<url::Url> urls;
    std::vector<std::optional<std::string>> answers;
    std::size_t largest_bytes = 0;
    for (std::size_t i = 0; i < c.urls; ++i) {
      urls.push_back(url::Url::parse("/p" + std::to_string(i) + "/" + std::string(c.path_bytes, 'a'), &root).value());
      answers.push_back(keys.key(urls.back()));
      largest_bytes = std::max(largest_bytes, urls.back().href().size() + answers.back().value_or("").size());
    }
    // The first answer and the last, whether remembered or not, are the crawl form; asked again,
    // every answer is the same.
    EXPECT_EQ(answers.front(), url_key(urls.front(), root));
    EXPECT_EQ(answers.back(), url_key(urls.back(), root));
    for (std::size_t i = 0; i < urls.size(); ++i) ASSERT_EQ(keys.key(urls[i]), answers[i]) << urls[i].href();
    EXPECT_LE(keys.remembered_count(), UrlKeys::kMaxRemembered);
    EXPECT_LE(keys.remembered_bytes(), UrlKeys::kMaxRememberedBytes);
    // It remembers up to the bound it meets first, and the other one stays unmet.
    if (c.stops_at_count) {
      EXPECT_EQ(keys.remembered_count(), UrlKeys::kMaxRemembered);
      EXPECT_LE(keys.remembered_bytes() + largest_bytes, UrlKeys::kMaxRememberedBytes);
    } else {
      EXPECT_GT(keys.remembered_bytes() + largest_bytes, UrlKeys::kMaxRememberedBytes);
      EXPECT_LT(keys.remembered_count(), UrlKeys::kMaxRemembered);
    }
  }
}

}  // namespace
}  // namespace zelqor::audit
