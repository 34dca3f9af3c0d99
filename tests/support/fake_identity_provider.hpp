#pragma once

// A stand-in for the identity provider on 127.0.0.1 (a port the system picks): the hosted
// sign-in page (which signs the chosen account in at once and sends the browser back to the
// redirect address), the token endpoint (code exchange with PKCE, and refresh) and the key set,
// with ID tokens signed by an RSA key made for the test process. Replies can be replaced to play
// a misbehaving provider. browser() gives a fake system browser that follows the sign-in page to
// the application's callback.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "auth/browser_launcher.hpp"
#include "auth/form_encoding.hpp"
#include "auth/id_token.hpp"

namespace httplib {
class Server;
}

namespace zelqor::test_support {

struct FakeAccount {
  std::string sub;
  std::optional<std::string> email;
  std::vector<std::string> groups;
};

struct ProviderReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// Replaces the token endpoint's reply to a request (its form pairs); nullopt keeps the normal one.
using TokenReplyScript = std::function<std::optional<ProviderReply>(const auth::FormPairs& request)>;

class FakeIdentityProvider {
 public:
  explicit FakeIdentityProvider(std::string user_pool_id = "eu-test_pool", std::string client_id = "client-test");
  ~FakeIdentityProvider();
  FakeIdentityProvider(const FakeIdentityProvider&) = delete;
  FakeIdentityProvider& operator=(const FakeIdentityProvider&) = delete;

  // "http://127.0.0.1:PORT": the base that stands in for the provider's public hosts.
  [[nodiscard]] std::string base_url() const;
  // The issuer its ID tokens name: the base, "/" and the pool.
  [[nodiscard]] std::string issuer() const;
  [[nodiscard]] const std::string& client_id() const { return client_id_; }
  [[nodiscard]] const std::string& user_pool_id() const { return user_pool_id_; }
  [[nodiscard]] static std::string kid() { return "test-key-1"; }

  // Who signs in on the next visit of the sign-in page; nullopt: the user gives up there, and
  // the browser comes back with error=access_denied.
  void set_account(std::optional<FakeAccount> account);
  void set_token_reply(TokenReplyScript script);
  void set_jwks_reply(std::optional<ProviderReply> reply);
  // Lifetime of the access tokens it issues, in seconds.
  void set_expires_in(std::int64_t seconds);

  // A JSON Web Token over these header and claims texts, signed RS256 with the provider's key.
  [[nodiscard]] static std::string sign(std::string_view header_json, std::string_view claims_json);
  // The ID token the provider issues for `account`, expiring at `exp`.
  [[nodiscard]] std::string id_token_for(const FakeAccount& account, std::int64_t exp) const;
  [[nodiscard]] static std::string jwks_json();
  [[nodiscard]] static auth::RsaPublicKey public_key();

  [[nodiscard]] std::vector<auth::FormPairs> token_requests() const;
  [[nodiscard]] int jwks_requests() const;
  [[nodiscard]] int authorize_visits() const;

  // A browser that opens the sign-in page and follows its redirect to the callback, all before
  // it returns. The callback's reply status goes to `callback_status` when given.
  [[nodiscard]] auth::BrowserOpener browser(std::shared_ptr<int> callback_status = nullptr) const;

 private:
  void serve_authorize(const std::string& query, std::string& location);

  std::string user_pool_id_;
  std::string client_id_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::optional<FakeAccount> account_;
  TokenReplyScript token_script_;
  std::optional<ProviderReply> jwks_reply_;
  std::int64_t expires_in_ = 3600;
  std::vector<auth::FormPairs> token_requests_;
  int jwks_requests_ = 0;
  int authorize_visits_ = 0;
  int issued_ = 0;
  // code → (code challenge, account)
  std::vector<std::pair<std::string, std::pair<std::string, FakeAccount>>> codes_;
};

// GET of an absolute http URL; the reply's status and its Location header (empty when none).
struct BrowserVisit {
  int status = 0;
  std::string location;
  std::string body;
};
std::optional<BrowserVisit> browser_get(const std::string& url);

}  // namespace zelqor::test_support
