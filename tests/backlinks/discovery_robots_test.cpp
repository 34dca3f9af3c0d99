/*
 * Tests the robots.txt handling used during backlink discovery. parse_discovery_robots turns a
 * robots text into the Disallow values of the groups that apply to this crawler, and
 * discovery_path_disallowed checks a path against that list. fetch_discovery_robots asks a
 * candidate's host for its file through an HTTP client, tested here against a scripted local
 * server. The fetch tests check the request's target and User-Agent. They also check that each
 * failure, from a bad status to an oversized body or a silent server, yields an empty list that
 * allows every path.
 */
#include "backlinks/discovery_robots.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/scripted_http_server.hpp"

namespace zelqor::backlinks {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

// A group applies when its user-agent is * or contains zelqor in any case. The most recent
// User-agent line decides, so a zelqor line followed by otherbot gives nothing. Allow,
// Crawl-delay, Sitemap and unknown lines never add entries.
TEST(ParseDiscoveryRobots, KeepsTheDisallowValuesOfTheGroupsThatApply) {
  struct Case {
    const char* name;
    const char* text;
    DisallowList expected;
  };
  const Case cases[] = {
      {"star group", "User-agent: *\nDisallow: /private\n", {"/private"}},
      {"lines before any user-agent never count", "Disallow: /early\nUser-agent: *\nDisallow: /late\n", {"/late"}},
      {"a later user-agent line turns the flag off", "User-agent: zelqor\nUser-agent: otherbot\nDisallow: /\n", {}},
      {"a later user-agent line turns the flag on", "User-agent: otherbot\nUser-agent: *\nDisallow: /a\n", {"/a"}},
      {"token inside a longer name, in capitals", "User-agent: Mozilla ZELQOR-Index/2\nDisallow: /x\n", {"/x"}},
      {"another robot only", "User-agent: otherbot\nDisallow: /\n", {}},
      {"allow and other keys are ignored", "User-agent: *\nAllow: /\nCrawl-delay: 5\nSitemap: /s.xml\nDisallow: /b\n",
       {"/b"}},
      {"comments, blanks, CRLF and case of keys",
       "  USER-AGENT : *   # everyone\r\n\r\nDISALLOW:  /Private/Path  # keep case\r\nnonsense line\r\n",
       {"/Private/Path"}},
      {"empty value is kept", "User-agent: *\nDisallow:\n", {""}},
      {"wildcards are plain text", "User-agent: *\nDisallow: /*.php$\n", {"/*.php$"}},
      {"no trailing newline", "User-agent: *\nDisallow: /end", {"/end"}},
  };
  for (const Case& c : cases) {
    // The case name is streamed into the failure message, so a broken case is named in the output.
    EXPECT_EQ(parse_discovery_robots(c.text), c.expected) << c.name;
  }
}

TEST(DiscoveryPathDisallowed, IsAByteForBytePrefixTestOfNonEmptyEntries) {
  const DisallowList list = {"", "/private"};
  EXPECT_TRUE(discovery_path_disallowed("/private", list));
  EXPECT_TRUE(discovery_path_disallowed("/private/page", list));
  EXPECT_TRUE(discovery_path_disallowed("/privateer", list));
  EXPECT_FALSE(discovery_path_disallowed("/Private", list));
  EXPECT_FALSE(discovery_path_disallowed("/", list));
  EXPECT_FALSE(discovery_path_disallowed("/anything", {""}));
  EXPECT_FALSE(discovery_path_disallowed("/a.php", {"/*.php"}));
}

class FetchDiscoveryRobots : public ::testing::Test {
 protected:
  std::shared_ptr<crawler::HttpClient> client(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The server expects to see this User-Agent text. value() assumes the options build.
    return crawler::build_http_client(crawler::HttpClientOptions{"zelqor/0.1 native-backlink-index", timeout}).value();
  }
  // The candidate lives on the scripted server, so its host and port are the server's own.
  url::Url candidate(const std::string& path) { return url::Url::parse(server_.url(path)).value(); }

  ScriptedHttpServer server_;
};

TEST_F(FetchDiscoveryRobots, AsksTheCandidatesHostForRobotsTxtWithoutQuery) {
  server_.on("/robots.txt", ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /private\n"));
  // The candidate's deep path, query and fragment are all dropped, and only /robots.txt on the
  // same host is asked for, exactly once.
  EXPECT_EQ(fetch_discovery_robots(*client(), candidate("/deep/page?q=1#frag")), DisallowList{"/private"});
  ASSERT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(server_.requests()[0].target, "/robots.txt");
  EXPECT_EQ(server_.requests()[0].header("User-Agent"), "zelqor/0.1 native-backlink-index");
}

// Each body here would disallow everything, so an empty result proves the rules were not used.
TEST_F(FetchDiscoveryRobots, AnyFailureAllowsEverything) {
  ScriptedResponse not_found = ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /\n");
  not_found.status = 404;
  server_.on("/robots.txt", not_found);
  EXPECT_TRUE(fetch_discovery_robots(*client(), candidate("/")).empty());

  ScriptedResponse server_error = not_found;
  server_error.status = 500;
  server_.on("/robots.txt", server_error);
  EXPECT_TRUE(fetch_discovery_robots(*client(), candidate("/")).empty());

  // Over the 512 KiB cap: no file at all, not the part that fit.
  std::string huge = "User-agent: *\nDisallow: /\n" + std::string(kDiscoveryRobotsBodyLimit, '#');
  // The body is kDiscoveryRobotsBodyLimit bytes of filler plus the rule lines, so it exceeds the
  // cap even though its first lines would block everything.
  server_.on("/robots.txt", ScriptedResponse::with_type("text/plain", huge));
  EXPECT_TRUE(fetch_discovery_robots(*client(), candidate("/")).empty());

  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/robots.txt", silent);
  // The 200 ms client timeout bounds the wait on the server that never answers, keeping the test
  // short.
  EXPECT_TRUE(fetch_discovery_robots(*client(std::chrono::milliseconds(200)), candidate("/")).empty());
}

}  // namespace
}  // namespace zelqor::backlinks
