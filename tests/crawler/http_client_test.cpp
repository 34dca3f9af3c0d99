/*
 * Tests the HTTP client against a scripted local server that records each request and can be told
 * to stall, lie about lengths, redirect or never answer. Each test registers responses on paths,
 * calls get with a set of request limits, and checks either the returned page (body, status,
 * headers, final URL) or the exact FetchError. The cases pin down the default headers, the absence
 * of cookies, limits on body, head, header lines and URLs, redirect following, time-outs,
 * cancellation, errors thrown from an interruption callback, and sharing one client across
 * threads.
 */
#include "crawler/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/scripted_http_server.hpp"

namespace zelqor::crawler {
namespace {

using std::chrono::milliseconds;
using test_support::BodyFraming;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

// value() is used because test URLs are expected to parse; a bad one fails the test at once.
url::Url parse(const std::string& text) { return url::Url::parse(text).value(); }

// Builds a client with a fixed user agent and the given overall time-out; the options not named
// keep their defaults.
std::shared_ptr<HttpClient> client_with_timeout(milliseconds timeout) {
  return build_http_client(HttpClientOptions{"zelqor-test/1.0", timeout}).value();
}

class HttpClientTest : public ::testing::Test {
 protected:
  ScriptedHttpServer server_;
  // The fixture client waits up to 10 seconds, far longer than any response here should take, so
  // only tests that build their own client exercise time-outs.
  std::shared_ptr<HttpClient> client_ = client_with_timeout(std::chrono::seconds(10));
};

TEST_F(HttpClientTest, SendsOnlyTheDefaultHeaders) {
  server_.on("/page?q=1", ScriptedResponse::html("ok"));
  auto response = client_->get(parse(server_.url("/page?q=1")), kPageRequest);
  ASSERT_TRUE(response.ok()) << response.error().message();

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/page?q=1");
  EXPECT_EQ(request.header("User-Agent"), "zelqor-test/1.0");
  EXPECT_EQ(request.header("Accept"), "*/*");
  EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
  // Neither a cookie nor a referrer is sent on a first request.
  EXPECT_EQ(request.header("Cookie"), std::nullopt);
  EXPECT_EQ(request.header("Referer"), std::nullopt);
}

TEST_F(HttpClientTest, DoesNotKeepCookies) {
  ScriptedResponse sets_cookie = ScriptedResponse::html("ok");
  sets_cookie.headers.emplace_back("Set-Cookie", "session=1; Path=/");
  server_.on("/", sets_cookie);
  ASSERT_TRUE(client_->get(parse(server_.url("/")), kPageRequest).ok());
  ASSERT_TRUE(client_->get(parse(server_.url("/")), kPageRequest).ok());
  // The second request carries no Cookie header even though the first response set one.
  EXPECT_EQ(server_.requests().at(1).header("Cookie"), std::nullopt);
}

struct BodyCase {
  const char* name;
  std::size_t body_bytes;
  BodyFraming framing;
  bool gzip;
  // Each case gives a body size, how the server frames it, and whether it is gzip-compressed on
  // the wire.
  const char* error;  // nullptr: the body is returned whole
};

TEST_F(HttpClientTest, PageBodyLimitIsInclusiveAndCountsDecodedBytes) {
  // The limit is inclusive: a body of exactly kLimit bytes succeeds, and one byte more fails under
  // every framing.
  constexpr std::size_t kLimit = kPageBodyLimitBytes;
  const BodyCase cases[] = {
      {"exact length", kLimit, BodyFraming::ContentLength, false, nullptr},
      {"announced one over", kLimit + 1, BodyFraming::ContentLength, false, "Response exceeds the 5 MB audit limit."},
      {"chunked exact", kLimit, BodyFraming::Chunked, false, nullptr},
      {"chunked one over", kLimit + 1, BodyFraming::Chunked, false,
       "Decompressed response exceeds the 5 MB audit limit."},
      {"unframed one over", kLimit + 1, BodyFraming::Close, false,
       "Decompressed response exceeds the 5 MB audit limit."},
      {"gzip exact", kLimit, BodyFraming::ContentLength, true, nullptr},
      {"gzip inflating one over", kLimit + 1, BodyFraming::ContentLength, true,
       "Decompressed response exceeds the 5 MB audit limit."},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponse response = ScriptedResponse::html(std::string(c.body_bytes, 'x'));
    response.framing = c.framing;
    response.gzip = c.gzip;
    // Each case gets its own path named after it, with blanks turned into hyphens, so the server's
    // routes do not overwrite one another.
    std::string target = std::string("/") + c.name;
    for (char& ch : target) ch = ch == ' ' ? '-' : ch;
    server_.on(target, response);

    auto result = client_->get(parse(server_.url(target)), kPageRequest);
    if (c.error == nullptr) {
      ASSERT_TRUE(result.ok()) << result.error().message();
      EXPECT_EQ(result->body.size(), c.body_bytes);
    } else {
      ASSERT_FALSE(result.ok());
      // An over-long Content-Length is refused with the "Response exceeds" message, while chunked,
      // close-delimited and gzip bodies can only be caught while decoding and get the
      // "Decompressed response exceeds" message.
      EXPECT_EQ(result.error(), FetchError::network(c.error));
    }
  }
}

TEST_F(HttpClientTest, AnnouncedLengthIsRefusedBeforeTheBodyIsRead) {
  // The length lies: the server never sends 6 MiB, so reading would stall until the time-out.
  ScriptedResponse response = ScriptedResponse::html("short");
  // The header announces 6 MiB while only 5 bytes follow before the server stalls; passing the
  // test shows the length was refused from the head alone, since waiting for the body would end in
  // a time-out instead.
  response.announced_length = 6 * 1024 * 1024;
  response.stall_after_body_bytes = 5;
  server_.on("/", response);
  auto result = client_->get(parse(server_.url("/")), kPageRequest);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), FetchError::network("Response exceeds the 5 MB audit limit."));
}

TEST_F(HttpClientTest, GzipBombEndsAtTheLimitNotInMemory) {
  // 256 MiB of zeros, about 256 KB on the wire: the client must stop at 5 MiB of output.
  std::string bomb = test_support::gzip_repeated('\0', 256u * 1024 * 1024);
  ScriptedResponse response = ScriptedResponse::html("");
  response.headers.emplace_back("Content-Encoding", "gzip");
  response.body = std::move(bomb);
  server_.on("/bomb", response);
  auto result = client_->get(parse(server_.url("/bomb")), kPageRequest);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), FetchError::network("Decompressed response exceeds the 5 MB audit limit."));
}

TEST_F(HttpClientTest, EndlessHeadIsCutOff) {
  ScriptedResponse response = ScriptedResponse::html("x");
  // 300 headers of about 1 KB each come to roughly 300 KB, past the 256 KiB limit on the whole
  // head, while each line stays well under the 100 KiB line limit.
  for (int i = 0; i < 300; ++i) response.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(1000, 'f'));
  server_.on("/", response);
  auto result = client_->get(parse(server_.url("/")), kPageRequest);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), FetchError::network("response headers exceed 256 KiB"));
}

// libcurl fails each of these with "Out of memory"; the error says what went wrong instead.
TEST_F(HttpClientTest, OverlongHeaderLinesAndUrlsAreNamed) {
  ScriptedResponse long_line = ScriptedResponse::html("x");
  // One header line of 200,000 bytes passes 100 KiB; the 90,000-byte line further down shows the
  // boundary lies between them.
  long_line.headers.emplace_back("X-Long", std::string(200'000, 'a'));
  server_.on("/long-line", long_line);
  server_.on("/to-long-url", ScriptedResponse::redirect(302, "/landing?" + std::string(80'000, 'q')));
  // A 1,000,000-byte Location trips the header line limit before its URL can be checked, so its
  // error names the line, not the URL.
  server_.on("/to-huge-url", ScriptedResponse::redirect(302, "/landing?" + std::string(1'000'000, 'q')));
  ScriptedResponse long_status_line = ScriptedResponse::html("x");
  long_status_line.reason = std::string(200'000, 'r');
  server_.on("/long-status-line", long_status_line);
  const std::pair<std::string, std::string> cases[] = {
      {server_.url("/long-line"), "a response header line exceeds 100 KiB"},
      {server_.url("/long-status-line"), "a response status line exceeds 100 KiB"},
      {server_.url("/to-long-url"), "redirect to a URL longer than 64 KiB"},
      {server_.url("/to-huge-url"), "a response header line exceeds 100 KiB"},
      {server_.url("/?" + std::string(2'000'000, 'q')), "the URL is longer than 64 KiB"},
  };
  for (const auto& [url, message] : cases) {
    auto result = client_->get(parse(url), kPageRequest);
    ASSERT_FALSE(result.ok()) << message;
    EXPECT_EQ(result.error(), FetchError::network(message)) << result.error().message();
  }
  // A long line within the limit is read as usual.
  ScriptedResponse fits = ScriptedResponse::html("x");
  fits.headers.emplace_back("X-Long", std::string(90'000, 'a'));
  server_.on("/fits", fits);
  EXPECT_TRUE(client_->get(parse(server_.url("/fits")), kPageRequest).ok());
}

// An audit's client requests and follows URLs up to the crawl's limit, and names it past that.
TEST_F(HttpClientTest, TheCrawlsUrlLimitBoundsRequestsAndRedirects) {
  // With the crawl's URL limit set, the client's bound drops from 64 KiB to kMaxCrawlUrlBytes for
  // both requested and redirected URLs.
  HttpClientOptions options{.user_agent = "zelqor-test/1.0", .url_limit = kCrawlUrlLimit};
  const auto client = build_http_client(std::move(options)).value();
  // Paths that make the server's URL exactly `bytes` long.
  const auto path_of_length = [this](std::size_t bytes) {
    // The server's URL for "/" already holds one slash, so adding bytes minus its size in 'p'
    // characters after a new slash gives a URL of exactly the requested length.
    return "/" + std::string(bytes - server_.url("/").size(), 'p');
  };
  const std::string at_limit = path_of_length(kMaxCrawlUrlBytes);
  server_.on(at_limit, ScriptedResponse::html("landed"));
  server_.on("/to-limit", ScriptedResponse::redirect(302, at_limit));
  server_.on("/past-limit", ScriptedResponse::redirect(302, path_of_length(kMaxCrawlUrlBytes + 1)));

  const auto landed = client->get(parse(server_.url("/to-limit")), kPageRequest);
  ASSERT_TRUE(landed.ok());
  EXPECT_EQ(landed->final_url.href(), server_.url(at_limit));
  EXPECT_EQ(client->get(parse(server_.url("/past-limit")), kPageRequest).error(),
            FetchError::network("redirect to a URL longer than the 2048-byte URL limit"));
  EXPECT_EQ(client->get(parse(server_.url(path_of_length(kMaxCrawlUrlBytes + 1))), kPageRequest).error(),
            FetchError::network("the URL is longer than the 2048-byte URL limit"));
  // The redirect past the limit is never followed and the direct request past it is never sent,
  // leaving three requests.
  EXPECT_EQ(server_.request_count(), 3u);  // the two redirects and the page at the limit
}

// An interruption that throws ends its transfer as a failure; nothing crosses libcurl.
TEST_F(HttpClientTest, AnInterruptionThatThrowsEndsTheTransfer) {
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/silent", silent);
  // The fourth argument is asked whether to stop; here it throws, and the client turns the
  // exception into a network error carrying its message.
  const auto result = client_->get(parse(server_.url("/silent")), kPageRequest, {},
                                   []() -> bool { throw std::runtime_error("the question failed"); });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), FetchError::network("the response could not be read: the question failed"));
}

TEST_F(HttpClientTest, OtherCallersBringTheirOwnLimits) {
  // robots.txt limits allow 1 MiB: exactly 1 MiB is read, while one byte more fails with the
  // message taken from those limits.
  server_.on("/robots.txt", ScriptedResponse::with_type("text/plain", std::string(1024 * 1024 + 1, 'a')));
  auto robots = client_->get(parse(server_.url("/robots.txt")), kRobotsTxtRequest);
  ASSERT_FALSE(robots.ok());
  EXPECT_EQ(robots.error(), FetchError::network(std::string(kRobotsTxtRequest.body.announced_too_large)));

  server_.on("/small.txt", ScriptedResponse::with_type("text/plain", std::string(1024 * 1024, 'a')));
  EXPECT_TRUE(client_->get(parse(server_.url("/small.txt")), kRobotsTxtRequest).ok());
}

TEST_F(HttpClientTest, FollowsUpToFiveRedirectsResolvingEachLocation) {
  struct RedirectCase {
    int redirects;
    bool succeeds;
  };
  // Five redirects still succeed and six fail, so at most five hops are followed.
  for (RedirectCase c : {RedirectCase{0, true}, {1, true}, {5, true}, {6, false}}) {
    SCOPED_TRACE(c.redirects);
    // /chainR/i redirects to the relative reference "i+1"; /chainR/R answers.
    std::string prefix = "/chain" + std::to_string(c.redirects) + "/";
    for (int hop = 0; hop < c.redirects; ++hop) {
      // Each Location is a bare relative reference, resolved against the current path, so
      // "/chainR/0" leads to "/chainR/1" and so on.
      server_.on(prefix + std::to_string(hop), ScriptedResponse::redirect(302, std::to_string(hop + 1)));
    }
    server_.on(prefix + std::to_string(c.redirects), ScriptedResponse::html("final"));

    auto result = client_->get(parse(server_.url(prefix + "0")), kPageRequest);
    if (c.succeeds) {
      ASSERT_TRUE(result.ok()) << result.error().message();
      EXPECT_EQ(result->final_url.href(), server_.url(prefix + std::to_string(c.redirects)));
      EXPECT_EQ(result->body, "final");
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().kind(), FetchError::Kind::Network);
      EXPECT_NE(result.error().message().find("redirect"), std::string::npos);
    }
  }
}

// Each redirect status is followed: the page is the landing page's answer, never the redirect's.
TEST_F(HttpClientTest, FollowsEveryRedirectStatus) {
  ScriptedResponse landing = ScriptedResponse::html("landed");
  landing.headers.emplace_back("X-Robots-Tag", "noindex");
  server_.on("/landing", landing);
  for (const std::uint16_t status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    const std::string start = "/moved-" + std::to_string(status);
    server_.on(start, ScriptedResponse::redirect(status, "/landing"));
    auto result = client_->get(parse(server_.url(start)), kPageRequest);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->status_code, 200);
    EXPECT_EQ(result->final_url.href(), server_.url("/landing"));
    // The header comes from the landing response, showing the redirect responses' own headers are
    // not what is returned.
    EXPECT_EQ(result->headers.first("X-Robots-Tag"), std::optional<std::string_view>("noindex"));
    EXPECT_EQ(result->body, "landed");
  }
}

TEST_F(HttpClientTest, RedirectTargetsAreResolvedAndChecked) {
  ScriptedHttpServer other;
  other.on("/landing", ScriptedResponse::html("elsewhere"));
  // The redirect goes to another server, and the fragment in its Location survives into the final
  // URL.
  server_.on("/to-other", ScriptedResponse::redirect(301, other.url("/landing#frag")));
  server_.on("/to-ftp", ScriptedResponse::redirect(302, "ftp://127.0.0.1/file"));
  server_.on("/no-location", [] {
    ScriptedResponse response = ScriptedResponse::html("moved, somewhere");
    response.status = 302;
    return response;
  }());
  server_.on("/dot-segments/a/b", ScriptedResponse::redirect(307, "../c?x=1"));
  server_.on("/dot-segments/c?x=1", ScriptedResponse::html("resolved"));

  auto other_site = client_->get(parse(server_.url("/to-other")), kPageRequest);
  ASSERT_TRUE(other_site.ok());
  EXPECT_EQ(other_site->final_url.href(), other.url("/landing#frag"));
  EXPECT_EQ(other_site->body, "elsewhere");

  auto ftp = client_->get(parse(server_.url("/to-ftp")), kPageRequest);
  ASSERT_FALSE(ftp.ok());
  // A redirect to a non-HTTP scheme fails at once rather than by waiting out the time-out.
  EXPECT_FALSE(ftp.error().is_timeout());

  // A 302 with no Location is not followed; it is returned as the page with its own status and
  // body.
  auto no_location = client_->get(parse(server_.url("/no-location")), kPageRequest);
  ASSERT_TRUE(no_location.ok());
  EXPECT_EQ(no_location->status_code, 302);
  EXPECT_EQ(no_location->body, "moved, somewhere");

  auto relative = client_->get(parse(server_.url("/dot-segments/a/b")), kPageRequest);
  ASSERT_TRUE(relative.ok());
  EXPECT_EQ(relative->final_url.href(), server_.url("/dot-segments/c?x=1"));
}

TEST_F(HttpClientTest, TimeOutBeforeTheHeadIsTimeoutAndDuringTheBodyIsNetwork) {
  // A 200 ms client, so that the silent server, the 20-second head delay and the stall all outlast
  // it.
  auto client = client_with_timeout(milliseconds(200));
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/silent", silent);
  ScriptedResponse slow_head = ScriptedResponse::html("late");
  slow_head.delay_before_head = std::chrono::seconds(20);
  server_.on("/slow-head", slow_head);
  ScriptedResponse stalls = ScriptedResponse::html(std::string(1000, 'x'));
  // After 100 bytes of body the server stops sending; once the head has arrived, a time-out is
  // reported as a network error whose message mentions the body.
  stalls.stall_after_body_bytes = 100;
  server_.on("/stalls", stalls);

  auto silent_result = client->get(parse(server_.url("/silent")), kPageRequest);
  ASSERT_FALSE(silent_result.ok());
  EXPECT_EQ(silent_result.error(), FetchError::timeout());

  auto slow_result = client->get(parse(server_.url("/slow-head")), kPageRequest);
  ASSERT_FALSE(slow_result.ok());
  EXPECT_EQ(slow_result.error(), FetchError::timeout());

  auto stalled = client->get(parse(server_.url("/stalls")), kPageRequest);
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().kind(), FetchError::Kind::Network);
  EXPECT_NE(stalled.error().message().find("body"), std::string::npos) << stalled.error().message();
}

TEST_F(HttpClientTest, RequestLimitShortensTheClientTimeout) {
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/robots.txt", silent);
  // A copy of the robots limits with a 100 ms time-out, far shorter than the client's 10 seconds,
  // so the shorter of the two applies.
  RequestLimits short_limit = kRobotsTxtRequest;
  short_limit.timeout = milliseconds(100);
  auto result = client_->get(parse(server_.url("/robots.txt")), short_limit);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is_timeout());
}

TEST_F(HttpClientTest, RefusedConnectionIsANetworkError) {
  std::string address;
  {
    // The server is destroyed when this block ends, so its address no longer accepts connections
    // when the request is made.
    ScriptedHttpServer closed;
    address = closed.url("/");
  }
  auto result = client_->get(parse(address), kPageRequest);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), FetchError::Kind::Network);
  EXPECT_FALSE(result.error().message().empty());
}

TEST_F(HttpClientTest, StopRequestAbortsATransferInFlight) {
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/silent", silent);
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    return client_->get(parse(server_.url("/silent")), kPageRequest, stop.get_token());
  });
  const bool arrived = server_.wait_for_requests(1);
  stop.request_stop();  // also when the request never arrived, so that the transfer ends
  ASSERT_TRUE(arrived);
  // get on the future waits for the transfer to end after the stop request.
  auto result = pending.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), FetchError::network("request cancelled"));
}

TEST_F(HttpClientTest, OneClientServesManyThreadsAndReusesConnections) {
  // Any path not registered is answered with a page naming its target, so each thread can check it
  // got its own response.
  server_.otherwise([](const test_support::ReceivedRequest& request) {
    return ScriptedResponse::html("page " + request.target);
  });
  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 25;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        std::string target = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto result = client_->get(parse(server_.url(target)), kPageRequest);
        // Each thread writes only its own slot in failures, so the vector needs no locking.
        if (!result.ok() || result->body != "page " + target) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  EXPECT_EQ(server_.request_count(), static_cast<std::size_t>(kThreads * kRequestsEach));
  // Fewer connections than requests shows that the shared client reuses connections.
  EXPECT_LT(server_.connection_count(), static_cast<std::size_t>(kThreads * kRequestsEach));
}

}  // namespace
}  // namespace zelqor::crawler
