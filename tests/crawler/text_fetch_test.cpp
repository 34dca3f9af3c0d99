/*
 * Tests fetch_success_text against a local scripted HTTP server. Each path answers with a fixed
 * status and body. The expected result is the body as text only for a complete 2xx response within
 * the request limits, and nullopt for any other status, an oversized body or a timeout. A 301
 * redirect is followed to its target.
 */
#include "crawler/text_fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/scripted_http_server.hpp"

namespace zelqor::crawler {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

TEST(FetchSuccessText, OnlyAWhole2xxBodyCounts) {
  ScriptedHttpServer server;
  auto client = build_http_client("zelqor-test/1.0").value();
  // Builds a plain-text response with the given status code.
  auto status = [](std::uint16_t code, std::string body) {
    ScriptedResponse response = ScriptedResponse::with_type("text/plain", std::move(body));
    response.status = code;
    return response;
  };
  ScriptedResponse silent;
  // This response is never sent, so only the request timeout can end a fetch of /silent.
  silent.never_answer = true;
  server.on("/ok", status(200, "User-agent: *\n\xFF"));
  server.on("/no-content", status(204, ""));
  server.on("/missing", status(404, "User-agent: *\nDisallow: /\n"));
  server.on("/error", status(500, "oops"));
  server.on("/moved", ScriptedResponse::redirect(301, "/ok"));
  // Not a redirect the client follows: the first status past the successes, with a body of its own.
  server.on("/choices", status(300, "User-agent: *\nDisallow: /\n"));
  // The body is one byte longer than the robots.txt body limit.
  server.on("/too-big", status(200, std::string(kRobotsTxtRequest.body.max_bytes + 1, 'a')));
  server.on("/silent", silent);

  RequestLimits robots = kRobotsTxtRequest;
  // Lowers the timeout to 150 ms so the /silent case finishes quickly; every other limit stays as
  // in kRobotsTxtRequest.
  robots.timeout = std::chrono::milliseconds(150);
  struct TextCase {
    const char* target;
    std::optional<std::string> text;
  };
  // The 0xFF byte comes back as the UTF-8 encoding of U+FFFD, so invalid bytes are replaced rather
  // than failing the fetch. A 204 yields an empty string, not nullopt. A 404 with a body yields
  // nullopt.
  const TextCase cases[] = {
      {"/ok", "User-agent: *\n\xEF\xBF\xBD"},
      {"/no-content", ""},
      {"/missing", std::nullopt},
      {"/error", std::nullopt},
      {"/moved", "User-agent: *\n\xEF\xBF\xBD"},
      {"/choices", std::nullopt},
      {"/too-big", std::nullopt},
      {"/silent", std::nullopt},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(fetch_success_text(*client, url::Url::parse(server.url(c.target)).value(), robots), c.text);
  }
}

}  // namespace
}  // namespace zelqor::crawler
