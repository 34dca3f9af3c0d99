/*
 * Tests for fetch_page against a local ScriptedHttpServer that serves scripted responses per path.
 * Each test's fixture builds one HttpClient and a fetch helper that turns a path into the server's
 * full URL. The tests check which headers are kept and how repeated X-Robots-Tag values combine,
 * that error statuses still give a fetched page, how the body is decoded and its size counted,
 * which URLs a redirect records, and that response time includes the server's delay.
 */
#include "crawler/page_fetch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_http_server.hpp"

namespace zelqor::crawler {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

class PageFetchTest : public ::testing::Test {
 protected:
  // value() assumes the server's URL always parses.
  Result<FetchedPage, FetchError> fetch(const std::string& target) {
    return fetch_page(*client_, url::Url::parse(server_.url(target)).value());
  }

  ScriptedHttpServer server_;
  std::shared_ptr<HttpClient> client_ = build_http_client("zelqor-test/1.0").value();
};

// Content-Type and Link are kept. X-Robots-Tag values are joined with ", " across any header-name
// case, but the one holding non-ASCII bytes is dropped. A Content-Type with byte 0xE9 comes back
// as nullopt, as do headers never sent.
TEST_F(PageFetchTest, KeepsOnlyVisibleAsciiHeaderValues) {
  ScriptedResponse response = ScriptedResponse::html("<p>hi</p>");
  response.headers = {
      {"Content-Type", "text/html; charset=utf-8"},
      {"X-Robots-Tag", "noindex"},
      {"X-Robots-Tag", "unavailable_after: 2030 \xE2\x80\x94 soon"},
      {"x-robots-tag", "nofollow"},
      {"Link", "</canonical>; rel=\"canonical\""},
  };
  server_.on("/", response);
  auto page = fetch("/");
  ASSERT_TRUE(page.ok()) << page.error().message();
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page->x_robots_tag, "noindex, nofollow");
  EXPECT_EQ(page->link_header, "</canonical>; rel=\"canonical\"");

  ScriptedResponse odd = ScriptedResponse::with_type("text/html; charset=\xE9", "x");
  server_.on("/odd", odd);
  auto odd_page = fetch("/odd");
  ASSERT_TRUE(odd_page.ok());
  EXPECT_EQ(odd_page->content_type, std::nullopt);
  EXPECT_EQ(odd_page->x_robots_tag, std::nullopt);
  EXPECT_EQ(odd_page->link_header, std::nullopt);
}

TEST_F(PageFetchTest, ErrorStatusesAreFetchedPages) {
  // Each status is served from the same path in turn and must come back as an ok result carrying
  // its status and body.
  for (std::uint16_t status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    ScriptedResponse response = ScriptedResponse::html("error page " + std::to_string(status));
    response.status = status;
    server_.on("/status", response);
    auto page = fetch("/status");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->status_code, status);
    EXPECT_EQ(page->body, "error page " + std::to_string(status));
  }
}

TEST_F(PageFetchTest, BodyIsDecodedLossilyWhileBytesCountRaw) {
  // The literal is split so the hex escapes do not swallow the letter b. The lone 0xFF and the
  // cut-off 0xC3 each become U+FFFD (EF BF BD), while html_bytes counts the 4 bytes received.
  server_.on("/", ScriptedResponse::html("a\xFF" "b\xC3"));
  auto page = fetch("/");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->body, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(page->html_bytes, 4u);
}

TEST_F(PageFetchTest, GzipBodyIsCountedAfterDecoding) {
  ScriptedResponse response = ScriptedResponse::html(std::string(10'000, 'z'));
  response.gzip = true;
  server_.on("/", response);
  auto page = fetch("/");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->body, std::string(10'000, 'z'));
  // Gzip is undone before counting, so html_bytes is the 10,000 decoded bytes, not the compressed
  // size.
  EXPECT_EQ(page->html_bytes, 10'000u);
}

TEST_F(PageFetchTest, RedirectKeepsBothUrls) {
  ScriptedHttpServer secure_stand_in;
  secure_stand_in.on("/final", ScriptedResponse::html("here"));
  // A 301 to a second server; requested_url keeps the first URL and final_url the target.
  server_.on("/start", ScriptedResponse::redirect(301, secure_stand_in.url("/final")));
  auto page = fetch("/start");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->requested_url.href(), server_.url("/start"));
  EXPECT_EQ(page->final_url.href(), secure_stand_in.url("/final"));

  server_.on("/plain", ScriptedResponse::html("x"));
  auto plain = fetch("/plain");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->final_url, plain->requested_url);
}

TEST_F(PageFetchTest, ResponseTimeCoversTheWait) {
  ScriptedResponse response = ScriptedResponse::html("slow");
  response.delay_before_head = std::chrono::milliseconds(30);
  server_.on("/", response);
  auto page = fetch("/");
  ASSERT_TRUE(page.ok());
  // The server waits 30 ms before sending headers, so the measured time must be at least that.
  EXPECT_GE(page->response_ms, 30u);
}

}  // namespace
}  // namespace zelqor::crawler
