/*
 * Tests how the sign-in configuration is judged and loaded. is_auth_configured accepts or rejects
 * a config field by field, read_auth_config parses the six-key JSON strictly, and callback_address
 * derives the listener's host and port from the redirect. The AuthStart fixture writes auth.json
 * into a temporary tree, runs init_auth_state with an in-memory credential store, and captures
 * what goes to standard error. Each start() builds a fresh state from the files as they are then,
 * so a test can rewrite files and start again. The shared store keeps its secret and read count
 * across starts.
 */
#include "auth/auth_config.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "auth/auth_state.hpp"
#include "auth/callback_address.hpp"
#include "auth/commands.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temp_dir.hpp"

namespace zelqor::auth {
namespace {

namespace fs = std::filesystem;

// Every check accepts this config; each case below changes a single field, so the outcome belongs
// to that field. Fields in order: region, pool, client, domain, API base, redirect.
AuthConfig filled_in() {
  return {"eu-west-1", "eu-west-1_Pool", "client123", "zelqor-test", "https://api.zelqor.test",
          "http://127.0.0.1:9472/callback"};
}

TEST(AuthConfig, WhatCountsAsConfigured) {
  struct Case {
    const char* what;
    // Pointer to the member the case overrides, applied through config.*c.key in the loop.
    std::string AuthConfig::*key;
    const char* value;
    bool configured;
  };
  // Rules read from the cases: region is never checked, so empty passes. Pool and client fail when
  // blank, ideographic space included, or when they contain the upper-case placeholder anywhere.
  // Domain fails only when blank. The API address fails as the placeholder or without a scheme.
  // The redirect counts as loopback only as literal localhost, a fully numeric 127.x.y.z or [::1].
  // Port 80 is dropped by the parser and so counts as missing.
  const Case cases[] = {
      {"a filled-in file", &AuthConfig::cognito_region, "eu-west-1", true},
      {"an empty region", &AuthConfig::cognito_region, "", true},
      {"a placeholder pool", &AuthConfig::cognito_user_pool_id, "REPLACE_ME", false},
      {"a blank pool", &AuthConfig::cognito_user_pool_id, " \t\u3000", false},
      {"a placeholder inside the client", &AuthConfig::cognito_client_id, "abcREPLACE_MEdef", false},
      {"the placeholder in lower case", &AuthConfig::cognito_client_id, "replace_me", true},
      {"a client of blanks only", &AuthConfig::cognito_client_id, "   ", false},
      {"a client with blanks around it", &AuthConfig::cognito_client_id, "  abc  ", true},
      {"a blank domain", &AuthConfig::cognito_domain, " ", false},
      {"a placeholder domain", &AuthConfig::cognito_domain, "REPLACE_ME", true},
      {"a service address of REPLACE_ME", &AuthConfig::api_base_url, "REPLACE_ME", false},
      {"a service address of plain words", &AuthConfig::api_base_url, "plain words", false},
      {"a service address of any scheme", &AuthConfig::api_base_url, "mailto:ops@zelqor.test", true},
      // The browser must come back to where the listener waits: plain http, a loopback host and
      // a port written out; the listener must never be reachable from the network.
      {"a redirect that is a bare path", &AuthConfig::redirect_uri, "/callback", false},
      {"a redirect written host:port (host read as scheme, no host)", &AuthConfig::redirect_uri,
       "localhost:9472", false},
      {"a redirect on localhost", &AuthConfig::redirect_uri, "http://localhost:9472/callback", true},
      {"a redirect on 127.0.0.0/8", &AuthConfig::redirect_uri, "http://127.8.9.10:9000/cb", true},
      {"a redirect on [::1]", &AuthConfig::redirect_uri, "http://[::1]:9472/cb", true},
      {"a redirect without a port", &AuthConfig::redirect_uri, "http://127.0.0.1/cb", false},
      {"a redirect whose port is http's own (the parser drops it)", &AuthConfig::redirect_uri,
       "http://127.0.0.1:80/cb", false},
      {"a redirect over https", &AuthConfig::redirect_uri, "https://127.0.0.1:9472/cb", false},
      {"a file: redirect", &AuthConfig::redirect_uri, "file:///tmp/callback", false},
      {"a file: redirect naming a loopback host", &AuthConfig::redirect_uri, "file://127.0.0.1/cb", false},
      {"a redirect of another scheme with a port", &AuthConfig::redirect_uri, "ftp://127.0.0.1:9472/cb", false},
      {"a redirect on another host", &AuthConfig::redirect_uri, "http://zelqor.test:9472/cb", false},
      {"a redirect on a host named REPLACE_ME", &AuthConfig::redirect_uri, "http://REPLACE_ME:9472/cb", false},
      {"a redirect on all interfaces", &AuthConfig::redirect_uri, "http://0.0.0.0:9472/cb", false},
      {"a redirect on a private address", &AuthConfig::redirect_uri, "http://192.168.1.5:9472/cb", false},
      {"a redirect on a name that starts like loopback", &AuthConfig::redirect_uri,
       "http://127.0.0.1.evil.test:9472/", false},
      {"a redirect on a name of four labels that starts like loopback", &AuthConfig::redirect_uri,
       "http://127.0.0.evil:9472/", false},
      {"a redirect on a loopback address with letters after its last digit", &AuthConfig::redirect_uri,
       "http://127.0.0.1x:9472/", false},
      {"a redirect on the first address past 127.0.0.0/8", &AuthConfig::redirect_uri, "http://128.0.0.1:9472/cb", false},
      {"a redirect on a name that starts with localhost", &AuthConfig::redirect_uri,
       "http://localhost.zelqor.test:9472/cb", false},
      {"a redirect on a name under localhost", &AuthConfig::redirect_uri, "http://zelqor.localhost:9472/cb", false},
      {"a redirect on all IPv6 interfaces", &AuthConfig::redirect_uri, "http://[::]:9472/cb", false},
  };
  for (const Case& c : cases) {
    AuthConfig config = filled_in();
    config.*c.key = c.value;
    EXPECT_EQ(is_auth_configured(config), c.configured) << c.what;
  }
}

TEST(AuthConfig, ReadsTheSixKeysStrictly) {
  // The unknown "extra" key is ignored even though its value is not a string. A redirect without a
  // port still reads fine, because reading does not apply the configured checks.
  const auto good = read_auth_config(R"({"cognito_region":"r","cognito_user_pool_id":"p","cognito_client_id":"c",
      "cognito_domain":"d","api_base_url":"https://a.test","redirect_uri":"http://127.0.0.1/cb","extra":[1,{}]})");
  ASSERT_TRUE(good.ok()) << good.error().text();
  EXPECT_EQ(*good, (AuthConfig{"r", "p", "c", "d", "https://a.test", "http://127.0.0.1/cb"}));

  // Each pair is an input and a substring its error must contain: a missing key, a duplicate key,
  // a non-string value, a non-object top level and trailing text.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"cognito_region":"r","cognito_user_pool_id":"p","cognito_client_id":"c","cognito_domain":"d",
          "api_base_url":"a"})",
       "missing field `redirect_uri`"},
      {R"({"cognito_region":"r","cognito_region":"s"})", "duplicate field `cognito_region`"},
      {R"({"cognito_region":7})", "invalid type: integer, expected a string"},
      {R"("text")", "invalid type: string, expected struct AuthConfig"},
      {"null", "invalid type: null, expected struct AuthConfig"},
      {R"({"cognito_region":"r"} x)", "trailing characters"},
  };
  for (const auto& [text, message] : refused) {
    const auto read = read_auth_config(text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_NE(read.error().text().find(message), std::string::npos) << read.error().text();
  }
}

class AuthStart : public ::testing::Test {
 protected:
  // Creates the parent directories first, so the nested fallback path can be written into an empty
  // temporary tree.
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // Joins the values into JSON with no escaping, so it only works for values without quotes or
  // backslashes, as in every call here.
  static std::string config_text(const AuthConfig& c) {
    return R"({"cognito_region":")" + c.cognito_region + R"(","cognito_user_pool_id":")" + c.cognito_user_pool_id +
           R"(","cognito_client_id":")" + c.cognito_client_id + R"(","cognito_domain":")" + c.cognito_domain +
           R"(","api_base_url":")" + c.api_base_url + R"(","redirect_uri":")" + c.redirect_uri + R"("})";
  }
  // Starts with the files as they are; returns what went to standard error.
  std::string start() {
    SignInServices services;
    services.store = store_;
    ::testing::internal::CaptureStderr();
    // Replaces any earlier state; store_ is shared rather than recreated, so its reads and secret
    // carry over between starts.
    state_ = init_auth_state(AuthConfigLocation{resources(), fallback()}, std::move(services));
    return ::testing::internal::GetCapturedStderr();
  }
  // Needs start() to have run, since it dereferences state_.
  AuthSessionView view() { return get_auth_session(*state_); }
  fs::path resources() const { return root_.path() / "resources"; }
  fs::path fallback() const { return root_.path() / "source" / "resources" / "auth.json"; }

  test_support::TempDir root_{"zelqor-auth-start"};
  // Held as a shared pointer so the test keeps a handle for inspecting reads and the secret after
  // the services are moved into the state.
  std::shared_ptr<test_support::MemoryCredentialStore> store_ = std::make_shared<test_support::MemoryCredentialStore>();
  std::unique_ptr<AuthState> state_;
};

TEST_F(AuthStart, NoFileAnywhereLeavesSignInNotConfigured) {
  // With neither file present, startup degrades with a not-found message rather than failing.
  EXPECT_EQ(start(), "auth init degraded: auth.json configuration not found\n");
  // Fields in order: signed in, configured, email, groups.
  EXPECT_EQ(view(), (AuthSessionView{false, false, std::nullopt, {}}));
  EXPECT_EQ(store_->reads(), 0);  // the keychain is not read at all
  // Takes the state's lock and holds it while require_auth_config is called.
  auto lock = state_->lock();
  EXPECT_EQ(require_auth_config(*state_).error(),
            AppError::service_unavailable("Authentication is unavailable: invalid bundled configuration."));
}

TEST_F(AuthStart, PlaceholdersLoadQuietlyButAreNotConfigured) {
  // Placeholders are valid JSON, so nothing goes to stderr and the store is read once; only the
  // configured check rejects them.
  write(resources() / "auth.json", config_text({"REPLACE_ME", "REPLACE_ME", "REPLACE_ME", "REPLACE_ME", "REPLACE_ME",
                                                "http://127.0.0.1:9472/callback"}));
  EXPECT_EQ(start(), "");
  EXPECT_EQ(store_->reads(), 1);
  EXPECT_FALSE(view().configured);
}

TEST_F(AuthStart, TheDevelopmentFallbackIsUsedOnlyWhenTheResourceFileIsMissing) {
  // Only the fallback exists here, so it is the file loaded.
  write(fallback(), config_text(filled_in()));
  EXPECT_EQ(start(), "");
  EXPECT_TRUE(view().configured);

  // Present under the resource directory but unreadable: final, even with a readable fallback.
  fs::create_directories(resources() / "auth.json");
  // The resource path exists but is a directory: the OS error text is reported and the fallback is
  // not tried.
  EXPECT_EQ(start(), "auth init degraded: Is a directory (os error 21)\n");
  EXPECT_FALSE(view().configured);
}

TEST_F(AuthStart, ABrokenFileNamesItsFault) {
  write(resources() / "auth.json", R"({"cognito_region":"r","cognito_region":"r"})");
  EXPECT_EQ(start(), "auth init degraded: duplicate field `cognito_region` at line 1 column 38\n");
  // \xff cannot occur in UTF-8, so the read fails before any JSON field is looked at.
  write(resources() / "auth.json", "{\"cognito_region\":\"\xff\"}");
  EXPECT_EQ(start(), "auth init degraded: stream did not contain valid UTF-8\n");
}

TEST_F(AuthStart, TheStoredSessionIsRestoredOrReportedUnreadable) {
  write(resources() / "auth.json", config_text(filled_in()));
  // expires_at of 1 is long past and refresh_token is empty, yet the session restores; group order
  // is kept as stored.
  store_->set_secret(
      R"({"access_token":"a","id_token":"i","refresh_token":"","token_type":"Bearer","expires_at":1,"sub":"u","email":null,"groups":["g1","g0"]})");
  EXPECT_EQ(start(), "");
  EXPECT_EQ(view(), (AuthSessionView{true, true, std::nullopt, {"g1", "g0"}}));  // an expired token still counts

  // A stored session without id_token cannot be decoded, so startup stays signed out but still
  // configured.
  store_->set_secret(R"({"access_token":"a"})");
  EXPECT_EQ(start(),
            "stored session unreadable, starting signed out: IO error: invalid stored session: missing field "
            "`id_token` at line 1 column 20\n");
  EXPECT_EQ(view(), (AuthSessionView{false, true, std::nullopt, {}}));
  EXPECT_EQ(store_->secret(), R"({"access_token":"a"})");  // left as it was

  // A store that fails to read is reported with the same prefix as an undecodable session, and
  // startup again stays signed out.
  store_->fail_reads("The name org.freedesktop.secrets was not provided by any .service files");
  EXPECT_EQ(start(),
            "stored session unreadable, starting signed out: IO error: The name org.freedesktop.secrets was not "
            "provided by any .service files\n");
  EXPECT_EQ(view(), (AuthSessionView{false, true, std::nullopt, {}}));
}

TEST_F(AuthStart, ARestoredSessionCountsAsConfiguredWhateverTheFileSays) {
  // The pool is a placeholder and the redirect has no port, so this file fails the configured
  // checks on its own.
  write(resources() / "auth.json", config_text({"r", "REPLACE_ME", "c", "d", "https://a.test", "http://127.0.0.1/"}));
  store_->set_secret(
      R"({"access_token":"a","id_token":"i","refresh_token":"","token_type":"Bearer","expires_at":1,"sub":"u","email":"e@x.test","groups":[]})");
  EXPECT_EQ(start(), "");
  EXPECT_EQ(view(), (AuthSessionView{true, true, "e@x.test", {}}));
}

}  // namespace
}  // namespace zelqor::auth

namespace zelqor::auth {
namespace {

// The port falls back to 9472 when the redirect has none or uses its scheme's default, which the
// parser drops. A redirect with no host maps to 127.0.0.1. An IPv6 host keeps its brackets.
TEST(CallbackAddress, HostAndPortOfTheRedirect) {
  struct Case {
    const char* redirect;
    const char* host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9472/callback", "127.0.0.1", 9472},
      {"http://localhost/callback", "localhost", 9472},
      {"http://127.0.0.1:80/callback", "127.0.0.1", 9472},  // the scheme's default port counts as none
      {"https://127.0.0.1:443/", "127.0.0.1", 9472},
      {"http://127.0.0.1:8080/", "127.0.0.1", 8080},
      {"http://[::1]:5000/cb", "[::1]", 5000},
      {"localhost:9472", "127.0.0.1", 9472},  // no host at all
  };
  for (const Case& c : cases) {
    const auto url = url::Url::parse(c.redirect);
    ASSERT_TRUE(url.ok()) << c.redirect;
    const CallbackAddress address = callback_address(*url);
    EXPECT_EQ(address.host, c.host) << c.redirect;
    EXPECT_EQ(address.port, c.port) << c.redirect;
  }
}

}  // namespace
}  // namespace zelqor::auth
