// The session in a real Secret Service: run by run_with_keyring.sh inside a private session bus
// with an unlocked keyring daemon, never against the user's own keychain.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "auth/auth_state.hpp"
#include "auth/commands.hpp"
#include "auth/secret_service_store.hpp"
#include "auth/session_store.hpp"
#include "support/temp_dir.hpp"

namespace zelqor::auth {
namespace {

StoredSession session_of(std::string sub) {
  StoredSession session;
  session.sub = std::move(sub);
  session.access_token = "access";
  session.id_token = "id";
  session.token_type = "Bearer";
  session.expires_at = 1'700'000'000;
  session.groups = {"staff"};
  return session;
}

// The secret filed under this service (schema) name and the session's account, looked up
// directly, as another tool of the user's desktop would.
std::optional<std::string> secret_under(const char* service) {
  SecretSchema schema{};
  schema.name = service;
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(&schema, nullptr, &error, "account", "auth-session", nullptr);
  if (error != nullptr) g_error_free(error);
  if (secret == nullptr) return std::nullopt;
  std::string text(secret);
  secret_password_free(secret);
  return text;
}

class Keychain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through run_with_keyring.sh";
    ASSERT_TRUE(delete_session(*store_).ok());
  }
  std::unique_ptr<CredentialStore> store_ = make_secret_service_store();
};

TEST_F(Keychain, OneEntrySavedReplacedReadAndDeleted) {
  EXPECT_EQ(load_session(*store_).value(), std::nullopt);
  ASSERT_TRUE(save_session(*store_, session_of("first")).ok());
  ASSERT_TRUE(save_session(*store_, session_of("second")).ok());
  // Opened afresh, as the next start of the application would.
  const auto reopened = make_secret_service_store();
  EXPECT_EQ(load_session(*reopened).value(), session_of("second"));
  ASSERT_TRUE(delete_session(*reopened).ok());
  EXPECT_EQ(load_session(*store_).value(), std::nullopt);
  EXPECT_TRUE(delete_session(*store_).ok());  // nothing left to delete
}

TEST_F(Keychain, TheEntryIsFiledUnderTheMakersServiceNameNotTheApplicationIdentifier) {
  ASSERT_TRUE(save_session(*store_, session_of("user-1")).ok());
  const auto filed = secret_under("dev.zelqor");
  ASSERT_TRUE(filed.has_value());
  EXPECT_NE(filed->find(R"("sub":"user-1")"), std::string::npos) << *filed;
  EXPECT_EQ(secret_under("app.zelqor.desktop"), std::nullopt);
}

TEST_F(Keychain, ASignedInUserStaysSignedInAcrossARestartUntilSignOut) {
  const test_support::TempDir resources("zelqor-keychain");
  std::ofstream(resources.path() / "auth.json")
      << R"({"cognito_region":"r","cognito_user_pool_id":"p","cognito_client_id":"c","cognito_domain":"d",)"
         R"("api_base_url":"https://a.test","redirect_uri":"http://127.0.0.1:9472/callback"})";
  ASSERT_TRUE(save_session(*store_, session_of("user-1")).ok());

  const auto restart = [&] {
    return init_auth_state(AuthConfigLocation{resources.path(), std::nullopt}, system_sign_in_services());
  };
  auto state = restart();
  EXPECT_EQ(state->current_session(), session_of("user-1"));
  ASSERT_TRUE(logout(*state).ok());
  EXPECT_EQ(load_session(*store_).value(), std::nullopt);
  EXPECT_EQ(restart()->current_session(), std::nullopt);
}

}  // namespace
}  // namespace zelqor::auth
