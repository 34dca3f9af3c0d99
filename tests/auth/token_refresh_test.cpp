/*
 * Tests that ensure_fresh_access_token leaves a stored session alone while its access token has
 * more than 60 seconds left, and otherwise renews it with a refresh-token grant. On success the
 * reply is merged into the session and the session is written to the store as JSON. Every failure
 * leaves the session exactly as it was. Each refresh call passes the fixture's session_, config_
 * and services_. provider_ and store_ come from SignInTest and record token requests and store
 * writes for the assertions.
 */
#include <gtest/gtest.h>

#include "auth/token_exchange.hpp"
#include "sign_in_fixture.hpp"

namespace zelqor::auth {
namespace {

using testing::kNow;
using test_support::ProviderReply;

class TokenRefresh : public testing::SignInTest {
 protected:
  // Every field except the expiry is fixed, so comparing with a second call proves nothing
  // changed. The refresh token holds "+", "/", "=", "~" and a space to exercise form encoding of
  // the grant.
  static StoredSession session_expiring_at(std::int64_t expires_at) {
    StoredSession session;
    session.sub = "user-1";
    session.access_token = "old-access";
    session.id_token = "old-id";
    session.refresh_token = "r+/=~ x";
    session.token_type = "Bearer";
    session.expires_at = expires_at;
    session.email = "ana@example.com";
    session.groups = {"staff"};
    return session;
  }
  Status<> refresh() { return ensure_fresh_access_token(session_, config_, services_); }

  std::optional<StoredSession> session_;
  // Kept as a member copy so a test can point provider_base at an address where nothing listens.
  SignInServices services_ = services();
};

TEST_F(TokenRefresh, AFreshTokenIsLeftAloneAndAnExpiringOneRenewed) {
  // One second past the 60-second margin, so no request is sent and the session is compared
  // unchanged.
  session_ = session_expiring_at(kNow + 61);
  ASSERT_TRUE(refresh().ok());
  EXPECT_TRUE(provider_.token_requests().empty());
  EXPECT_EQ(session_, session_expiring_at(kNow + 61));

  // kNow + 60 sits exactly on the margin and kNow - 5 is already expired, so both renew. The
  // default reply numbers its access token by request count, giving access-1 and then access-2.
  for (const std::int64_t expires_at : {kNow + 60, kNow - 5}) {
    session_ = session_expiring_at(expires_at);
    ASSERT_TRUE(refresh().ok());
    EXPECT_EQ(session_->access_token, "access-" + std::to_string(provider_.token_requests().size()));
    EXPECT_EQ(session_->expires_at, kNow + 3600);
    EXPECT_EQ(session_->id_token, "old-id");  // the reply had none
    // The stored refresh token is kept after renewal.
    EXPECT_EQ(session_->refresh_token, "r+/=~ x");
    // After each success the store holds the JSON of the renewed session.
    EXPECT_EQ(store_->secret(), stored_session_json(*session_));
  }
  EXPECT_EQ(provider_.token_requests().size(), 2u);

  // An empty access token is renewed whatever its expiry says.
  session_ = session_expiring_at(kNow + 100'000);
  session_->access_token.clear();
  ASSERT_TRUE(refresh().ok());
  // The third token request of this test, so its token is numbered 3.
  EXPECT_EQ(session_->access_token, "access-3");
}

TEST_F(TokenRefresh, SendsTheRefreshGrantEncoded) {
  std::string body;
  // The reply carries every field, and its refresh_token must not replace the stored one (checked
  // below).
  provider_.set_token_reply([](const FormPairs&) -> std::optional<ProviderReply> {
    return ProviderReply{200, R"({"access_token":"new","id_token":"new-id","token_type":"T","expires_in":60,)"
                              R"("refresh_token":"ignored"})"};
  });
  session_ = session_expiring_at(kNow);
  ASSERT_TRUE(refresh().ok());
  const FormPairs expected = {{"grant_type", "refresh_token"}, {"client_id", "client-test"}, {"refresh_token", "r+/=~ x"}};
  ASSERT_EQ(provider_.token_requests().size(), 1u);
  EXPECT_EQ(provider_.token_requests()[0], expected);  // "+" arrives as "+" only when sent as %2B
  EXPECT_EQ(session_->id_token, "new-id");
  EXPECT_EQ(session_->token_type, "T");
  EXPECT_EQ(session_->refresh_token, "r+/=~ x");
  // The new expiry is kNow plus the reply's expires_in of 60.
  EXPECT_EQ(session_->expires_at, kNow + 60);
}

TEST_F(TokenRefresh, FailuresLeaveTheSessionAsItWas) {
  // With no session at all, the sign-in message is returned rather than the expiry one.
  session_.reset();
  EXPECT_EQ(refresh().error().display_text(), "Unauthorized: Sign in to continue.");

  session_ = session_expiring_at(kNow);
  // An expiring session without a refresh token fails before any request is made.
  session_->refresh_token.clear();
  EXPECT_EQ(refresh().error().display_text(), "Unauthorized: Your session expired. Sign in again.");
  EXPECT_TRUE(provider_.token_requests().empty());

  struct Case {
    ProviderReply reply;
    const char* error;
  };
  // A 400 invalid_grant maps to the expiry message. A 200 reply missing expires_in, or one that is
  // not JSON, is reported as an invalid refresh response; the last case is matched by prefix only.
  const Case cases[] = {
      {{400, R"({"error":"invalid_grant"})"}, "Unauthorized: Your session expired. Sign in again."},
      {{200, R"({"access_token":"a","token_type":"t"})"},
       "Service unavailable: invalid session refresh response: missing field `expires_in`"},
      {{200, "<html>"}, "Service unavailable: invalid session refresh response: "},
  };
  for (const Case& c : cases) {
    provider_.set_token_reply([&c](const FormPairs&) { return std::optional<ProviderReply>(c.reply); });
    session_ = session_expiring_at(kNow);
    // The second refresh call only feeds the failure message for the assertion.
    EXPECT_TRUE(refresh().error().display_text().starts_with(c.error)) << refresh().error().display_text();
    EXPECT_EQ(session_, session_expiring_at(kNow));
  }
  // None of the failed refreshes wrote to the store.
  EXPECT_EQ(store_->writes(), 0);

  // A free loopback port has no listener, so the request fails in transport rather than with an
  // HTTP status.
  services_.provider_base = "http://127.0.0.1:" + std::to_string(testing::free_loopback_port());
  EXPECT_TRUE(refresh().error().display_text().starts_with("Service unavailable: session refresh failed: "));
}

// The write to the store fails after renewal, so the IO error is returned while session_ already
// holds the new token.
TEST_F(TokenRefresh, ASaveFailureKeepsTheNewTokensInMemory) {
  store_->fail_writes("keychain locked");
  session_ = session_expiring_at(kNow);
  EXPECT_EQ(refresh().error().display_text(), "IO error: keychain locked");
  EXPECT_EQ(session_->access_token, "access-1");
}

}  // namespace
}  // namespace zelqor::auth
