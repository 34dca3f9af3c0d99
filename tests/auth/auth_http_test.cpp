#include "auth/auth_http.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_http_server.hpp"

namespace zelqor::auth {
namespace {

using test_support::BodyFraming;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

AuthHttpClient build_client() {
  auto built = AuthHttpClient::build(std::chrono::seconds(30));
  EXPECT_TRUE(built.ok());
  return std::move(built).value();
}

ScriptedResponse json_body(std::size_t size, BodyFraming framing) {
  ScriptedResponse response = ScriptedResponse::with_type("application/json", std::string(size, 'x'));
  response.framing = framing;
  return response;
}

// The provider's replies are read whole into memory: one past the cap is refused, whether its
// length is announced or only seen as the body grows, and one exactly at the cap is kept.
TEST(AuthHttpClient, AReplyBodyPastTheCapIsRefused) {
  ScriptedHttpServer server;
  server.on("/at-cap", json_body(kAuthMaxBodyBytes, BodyFraming::ContentLength));
  server.on("/announced", json_body(kAuthMaxBodyBytes + 1, BodyFraming::ContentLength));
  server.on("/chunked", json_body(kAuthMaxBodyBytes + 1, BodyFraming::Chunked));
  server.on("/close", json_body(kAuthMaxBodyBytes + 1, BodyFraming::Close));
  AuthHttpClient client = build_client();

  auto at_cap = client.get(server.url("/at-cap"));
  ASSERT_TRUE(at_cap.ok()) << at_cap.error();
  EXPECT_EQ(at_cap->status, 200);
  EXPECT_EQ(at_cap->body.size(), kAuthMaxBodyBytes);
  for (const char* target : {"/announced", "/chunked", "/close"}) {
    auto over = client.post_form(server.url(target), "grant_type=x");
    ASSERT_FALSE(over.ok()) << target;
    EXPECT_EQ(over.error(), "response body exceeds 1048576 bytes") << target;
  }
}

// One client serves a POST and then a GET: nothing of the first request (its form, its header
// list) leaks into the second.
TEST(AuthHttpClient, EachRequestCarriesOnlyItsOwnMethodHeadersAndBody) {
  ScriptedHttpServer server;
  server.on("/token", ScriptedResponse::with_type("application/json", "{\"ok\":1}"));
  server.on("/jwks", ScriptedResponse::with_type("application/json", "{\"keys\":[]}"));
  AuthHttpClient client = build_client();

  auto token = client.post_form(server.url("/token"), "code=abc&state=1");
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(token->body, "{\"ok\":1}");
  auto keys = client.get(server.url("/jwks"));
  ASSERT_TRUE(keys.ok()) << keys.error();
  EXPECT_EQ(keys->body, "{\"keys\":[]}");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, "code=abc&state=1");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].header("content-type"), std::nullopt);
  EXPECT_EQ(requests[1].header("content-length"), std::nullopt);
}

}  // namespace
}  // namespace zelqor::auth
