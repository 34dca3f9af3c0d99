/*
 * Tests fetch_crawl_page against a scripted local HTTP server. The fixture builds one shared
 * client, with a 200 ms option, and a helper that turns a server path into a parsed URL and
 * fetches it with a depth and a sitemap flag. The cases check that a failed fetch keeps only the
 * URL, depth, flag and error text; which content types and statuses get parsed; that links resolve
 * against a redirect's final URL; and that a stop or a cancel reaches the parse. Each case
 * registers its routes before crawling.
 */
#include "crawler/crawl_page.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>

#include "support/bounded_wait.hpp"
#include "support/scripted_http_server.hpp"
#include "support/slow_html.hpp"

namespace zelqor::crawler {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

class CrawlPageTest : public ::testing::Test {
 protected:
  // value() assumes the server's URL for the target always parses; a failure would throw rather
  // than fail an expectation.
  CrawledPage crawl(const std::string& target, std::uint32_t depth = 2, bool in_sitemap = true) {
    return fetch_crawl_page(client_, url::Url::parse(server_.url(target)).value(), depth, in_sitemap);
  }

  ScriptedHttpServer server_;
  std::shared_ptr<const HttpClient> client_ =
      build_http_client(HttpClientOptions{"zelqor-test/1.0", std::chrono::milliseconds(200)}).value();
};

TEST_F(CrawlPageTest, FailedFetchKeepsOnlyUrlFlagsAndText) {
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/silent", silent);
  ScriptedResponse huge = ScriptedResponse::html("");
  // 6 * 1024 * 1024 = 6291456 bytes is announced, above the 5 MB limit in the expected text; with
  // zero body bytes sent before the stall, only the announced length can trigger that error.
  huge.announced_length = 6 * 1024 * 1024;
  huge.stall_after_body_bytes = 0;
  server_.on("/huge", huge);

  struct FailureCase {
    const char* target;
    const char* text;
  };
  for (FailureCase c : {FailureCase{"/silent", "Request timed out after 30 seconds."},
                        FailureCase{"/huge", "Network error: Response exceeds the 5 MB audit limit."}}) {
    SCOPED_TRACE(c.target);
    CrawledPage record = crawl(c.target, 3, true);
    EXPECT_EQ(record.requested_url.href(), server_.url(c.target));
    EXPECT_EQ(record.fetch_error, c.text);
    EXPECT_EQ(record.depth, 3u);
    EXPECT_TRUE(record.in_sitemap);
    // Every field taken from a response must stay empty when the fetch fails.
    EXPECT_FALSE(record.final_url || record.status_code || record.content_type || record.x_robots_tag ||
                 record.link_header || record.response_ms || record.html_bytes || record.parsed);
  }
}

TEST_F(CrawlPageTest, DecidesWhatIsHtml) {
  struct TypeCase {
    const char* name;
    std::optional<std::string> content_type;
    std::uint16_t status;
    bool parsed;
    std::optional<std::string> fetch_error;
  };
  // Type matching ignores case and parameters; a non-HTML type is skipped with its text as sent
  // even on a 404, an HTML 404 is kept unparsed with no error, and 399 is still parsed.
  const TypeCase cases[] = {
      {"pdf", "application/pdf", 200, false, "Skipped non-HTML content (application/pdf)"},
      {"pdf-404", "Application/PDF", 404, false, "Skipped non-HTML content (Application/PDF)"},
      {"no-type", std::nullopt, 200, true, std::nullopt},
      {"upper-case", "TEXT/HTML; Charset=UTF-8", 200, true, std::nullopt},
      {"xhtml", "application/xhtml+xml", 200, true, std::nullopt},
      {"html-404", "text/html", 404, false, std::nullopt},
      {"html-399", "text/html", 399, true, std::nullopt},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponse response;
    response.status = c.status;
    if (c.content_type) response.headers.emplace_back("Content-Type", *c.content_type);
    response.body = "<title>T</title>";
    server_.on(std::string("/") + c.name, response);

    CrawledPage record = crawl(std::string("/") + c.name);
    EXPECT_EQ(record.parsed.has_value(), c.parsed);
    EXPECT_EQ(record.fetch_error, c.fetch_error);
    EXPECT_EQ(record.status_code, c.status);
    EXPECT_EQ(record.content_type, c.content_type);
    // "<title>T</title>" is 7 + 1 + 8 = 16 bytes, counted whether or not the page is parsed.
    EXPECT_EQ(record.html_bytes, 16u);
    EXPECT_TRUE(record.response_ms.has_value());
    if (record.parsed) {
      EXPECT_EQ(record.parsed->title, "T");
    }
  }
}

TEST_F(CrawlPageTest, RedirectedPageResolvesLinksAgainstTheFinalUrl) {
  server_.on("/old", ScriptedResponse::redirect(301, "/new/place"));
  server_.on("/new/place", ScriptedResponse::html("<a href='next'>next</a>"));
  CrawledPage record = crawl("/old", 0, false);
  ASSERT_TRUE(record.final_url);
  EXPECT_EQ(record.final_url->href(), server_.url("/new/place"));
  EXPECT_EQ(record.requested_url.href(), server_.url("/old"));
  ASSERT_TRUE(record.parsed);
  ASSERT_EQ(record.parsed->internal_links.size(), 1u);
  // The relative 'next' resolved against /new/place gives /new/next; resolved against /old it
  // would give /next.
  EXPECT_EQ(record.parsed->internal_links[0].href(), server_.url("/new/next"));
  EXPECT_EQ(record.depth, 0u);
  EXPECT_FALSE(record.in_sitemap);
}

// A cancelled run and an ending crawl stop the page's parse as well as its fetch. The fetch asks
// its first question at once and the next no sooner than 100 ms later, so on this local site the
// parse is the one that hears the answer; a fetch slow enough to hear it first ends cancelled
// instead, which keeps no page either.
TEST_F(CrawlPageTest, AStopOrACancelReachesTheParseOfAFetchedPage) {
  // Seconds of parsing unless stopped.
  server_.on("/slow-to-parse", ScriptedResponse::html(test_support::many_attributes_page(50'000)));

  for (const bool by_stop : {false, true}) {
    SCOPED_TRACE(by_stop ? "stop request" : "cancelled run");
    std::stop_source stop;
    std::atomic<int> questions{0};
    // From its second question on, the run is cancelled (or the crawl is ending).
    const Interruption interrupted = [&] {
      // The first question always answers "go on"; from the second, a cancelled run answers true,
      // while the stop case requests a stop on the token and still answers false, so only the
      // token can end the work.
      if (++questions < 2) return false;
      if (!by_stop) return true;
      stop.request_stop();
      return false;
    };
    const auto started = std::chrono::steady_clock::now();
    const CrawledPage record = fetch_crawl_page(client_, url::Url::parse(server_.url("/slow-to-parse")).value(), 1,
                                                false, stop.get_token(), interrupted);
    EXPECT_FALSE(record.parsed.has_value());
    const std::string error = record.fetch_error.value_or("(none)");
    // Either the parse or the fetch may notice first, so both error texts are accepted.
    EXPECT_TRUE(error == kExtractionStoppedText || error == "Network error: request cancelled") << error;
    // The elapsed time must stay under kStuckAfter, which shows the slow parse was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - started, test_support::kStuckAfter);
  }
}

}  // namespace
}  // namespace zelqor::crawler
