/*
 * Checks the limits LookupClient::send enforces. Only http and https URLs are fetched, whether
 * named directly or reached by a redirect. A kept body over max_body_bytes fails the request,
 * whether it comes with a known length or in chunks. The timed_out flag tells a silent server
 * apart from a refused connection. Each request names its method, its URL and, last, whether the
 * body is kept.
 */
#include "domain/lookup_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/scripted_http_server.hpp"

namespace zelqor::domain {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

// Records a failed build before taking value(), so an options mistake shows up as a test failure.
LookupClient client_with(LookupClientOptions options) {
  auto built = LookupClient::build(std::move(options));
  EXPECT_TRUE(built.ok());
  return std::move(built).value();
}

TEST(LookupClient, OnlyHttpAndHttpsAreFetchedOrFollowed) {
  ScriptedHttpServer server;
  // The redirect itself arrives over HTTP; it is the file URL it names that must not be followed.
  server.on("/to-file", ScriptedResponse::redirect(302, "file:///etc/hostname"));
  const LookupClient client = client_with(default_lookup_client_options());
  // A bootstrap file or a redirect may name any scheme; none but these two is ever read.
  EXPECT_FALSE(client.send({RequestMethod::Get, "file:///etc/hostname", {}, true}).ok());
  EXPECT_FALSE(client.send({RequestMethod::Get, server.url("/to-file"), {}, true}).ok());
}

TEST(LookupClient, ABodyOverTheCapFailsTheRequest) {
  ScriptedHttpServer server;
  // Exactly 100 bytes sits on the cap and passes; 101 bytes goes one over.
  server.on("/small", ScriptedResponse::with_type("application/json", std::string(100, 'x')));
  server.on("/large", ScriptedResponse::with_type("application/json", std::string(101, 'x')));
  ScriptedResponse chunked = ScriptedResponse::with_type("application/json", std::string(101, 'x'));
  // Chunked framing gives no length up front, yet the cap still fails the request with the same
  // message.
  chunked.framing = test_support::BodyFraming::Chunked;
  server.on("/chunked", chunked);
  LookupClientOptions options = default_lookup_client_options();
  options.max_body_bytes = 100;
  const LookupClient client = client_with(options);

  auto small = client.send({RequestMethod::Get, server.url("/small"), {}, true});
  ASSERT_TRUE(small.ok()) << small.error().message;
  EXPECT_EQ(small->body.size(), 100u);
  for (const char* target : {"/large", "/chunked"}) {
    auto large = client.send({RequestMethod::Get, server.url(target), {}, true});
    ASSERT_FALSE(large.ok()) << target;
    EXPECT_EQ(large.error().message, "response body exceeds 100 bytes");
    // An over-cap body is a plain failure, not a time-out.
    EXPECT_FALSE(large.error().timed_out);
  }
  // A request that keeps no body is not bound by the cap.
  auto head_only = client.send({RequestMethod::Get, server.url("/large"), {}, false});
  ASSERT_TRUE(head_only.ok()) << head_only.error().message;
  EXPECT_EQ(head_only->status_code, 200);
  EXPECT_TRUE(head_only->body.empty());
}

TEST(LookupClient, ARequestThatRunsOutOfTimeSaysSo) {
  ScriptedHttpServer server;
  ScriptedResponse silent;
  // The server accepts the connection and never replies, so only the 200 ms timeout can end the
  // request.
  silent.never_answer = true;
  server.on("/silent", silent);
  LookupClientOptions options = default_lookup_client_options();
  options.timeout = std::chrono::milliseconds(200);
  const LookupClient client = client_with(options);
  auto silent_reply = client.send({RequestMethod::Get, server.url("/silent"), {}, true});
  ASSERT_FALSE(silent_reply.ok());
  EXPECT_TRUE(silent_reply.error().timed_out) << silent_reply.error().message;

  std::string closed;
  {
    // This server exists only inside the block. Once it is destroyed its URL names a port with no
    // listener, and connecting fails at once rather than timing out.
    ScriptedHttpServer gone;
    closed = gone.url("/");
  }
  auto refused = client.send({RequestMethod::Get, closed, {}, true});
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().timed_out) << refused.error().message;
}

}  // namespace
}  // namespace zelqor::domain
