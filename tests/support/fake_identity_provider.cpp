#include "support/fake_identity_provider.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <ctime>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "auth/base64url.hpp"
#include "auth/pkce.hpp"

namespace zelqor::test_support {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// One RSA key for the whole test process: making one takes a while under the sanitizers.
EVP_PKEY* signing_key() {
  // A function-local static is built once, even when several threads ask at the same time;
  // generation failure aborts, because no test can run without a key.
  static const std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_RSA_gen(2048));
  if (!key) std::abort();
  return key.get();
}

// Returns the named key parameter as big-endian bytes of minimal length, the form a JWK's "n" and
// "e" need before base64url encoding.
std::string key_number(const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(signing_key(), name, &number) != 1) std::abort();
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return bytes;
}

// Returns everything after the first '?', or an empty string when the target has no query.
std::string query_of(const std::string& target) {
  const std::size_t mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

void reply_with(httplib::Response& response, const ProviderReply& reply) {
  response.status = reply.status;
  response.set_content(reply.body, reply.content_type.c_str());
}

}  // namespace

FakeIdentityProvider::FakeIdentityProvider(std::string user_pool_id, std::string client_id)
    : user_pool_id_(std::move(user_pool_id)), client_id_(std::move(client_id)), server_(std::make_unique<httplib::Server>()) {
  // serve_authorize leaves the location empty when the request itself is invalid; that case
  // becomes a bare 400, and every other case becomes a 302 back to the caller's redirect address.
  server_->Get("/oauth2/authorize", [this](const httplib::Request& request, httplib::Response& response) {
    std::string location;
    serve_authorize(query_of(request.target), location);
    if (location.empty()) {
      response.status = 400;
      return;
    }
    response.set_redirect(location, 302);
  });

  // The request is recorded before any script runs, so token_requests() also counts requests that
  // a script answered.
  server_->Post("/oauth2/token", [this](const httplib::Request& request, httplib::Response& response) {
    const auth::FormPairs form = auth::parse_form_urlencoded(request.body);
    std::unique_lock lock(mutex_);
    token_requests_.push_back(form);
    if (token_script_) {
      const TokenReplyScript script = token_script_;
      // The lock is dropped while the script runs, so that a script may call this provider's
      // setters or getters without deadlocking; returning nullopt takes the lock again and falls
      // through to the normal reply.
      lock.unlock();
      if (auto scripted = script(form)) return reply_with(response, *scripted);
      lock.lock();
    }
    const auto value = [&](std::string_view name) { return auth::first_form_value(form, name).value_or(""); };
    nlohmann::json body;
    // A wrong client id fails before issued_ is incremented, so it uses up no token number.
    if (value("client_id") != client_id_) return reply_with(response, {400, R"({"error":"invalid_client"})"});
    ++issued_;
    // Any refresh token is accepted, and the reply carries only a new access token, with no new ID
    // or refresh token.
    if (value("grant_type") == "refresh_token") {
      body = {{"access_token", "access-" + std::to_string(issued_)}, {"token_type", "Bearer"}, {"expires_in", expires_in_}};
      return reply_with(response, {200, body.dump()});
    }
    const std::string code = value("code");
    const auto found = std::find_if(codes_.begin(), codes_.end(), [&](const auto& entry) { return entry.first == code; });
    // A code is accepted only with the authorization_code grant and a verifier whose S256
    // challenge equals the one stored at the sign-in page; it is erased once exchanged, so a
    // second exchange of it gets invalid_grant.
    if (value("grant_type") != "authorization_code" || found == codes_.end() ||
        auth::code_challenge_for(value("code_verifier")) != found->second.first) {
      return reply_with(response, {400, R"({"error":"invalid_grant"})"});
    }
    const FakeAccount account = found->second.second;
    codes_.erase(found);
    // For example, the first exchange yields "access-1" and "refresh-1"; the ID token expires one
    // hour from now, whatever set_expires_in says.
    body = {{"access_token", "access-" + std::to_string(issued_)},
            {"id_token", id_token_for(account, static_cast<std::int64_t>(std::time(nullptr)) + 3600)},
            {"refresh_token", "refresh-" + std::to_string(issued_)},
            {"token_type", "Bearer"},
            {"expires_in", expires_in_}};
    reply_with(response, {200, body.dump()});
  });

  server_->Get("/" + user_pool_id_ + "/.well-known/jwks.json", [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    ++jwks_requests_;
    // A replaced reply is still counted as a request.
    reply_with(response, jwks_reply_.value_or(ProviderReply{200, jwks_json()}));
  });

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) std::abort();
  // The port is bound before the thread starts, so base_url() is valid as soon as the constructor
  // returns.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the server runs would be lost, and the destructor would wait for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  account_ = FakeAccount{"user-1", "ana@example.com", {"staff"}};
}

FakeIdentityProvider::~FakeIdentityProvider() {
  // stop() makes listen_after_bind return, which lets the join finish.
  server_->stop();
  thread_.join();
}

std::string FakeIdentityProvider::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FakeIdentityProvider::issuer() const { return base_url() + "/" + user_pool_id_; }

void FakeIdentityProvider::set_account(std::optional<FakeAccount> account) {
  std::lock_guard lock(mutex_);
  account_ = std::move(account);
}
void FakeIdentityProvider::set_token_reply(TokenReplyScript script) {
  std::lock_guard lock(mutex_);
  token_script_ = std::move(script);
}
void FakeIdentityProvider::set_jwks_reply(std::optional<ProviderReply> reply) {
  std::lock_guard lock(mutex_);
  jwks_reply_ = std::move(reply);
}
void FakeIdentityProvider::set_expires_in(std::int64_t seconds) {
  std::lock_guard lock(mutex_);
  expires_in_ = seconds;
}

void FakeIdentityProvider::serve_authorize(const std::string& query, std::string& location) {
  const auth::FormPairs pairs = auth::parse_form_urlencoded(query);
  const auto value = [&](std::string_view name) { return auth::first_form_value(pairs, name).value_or(""); };
  std::lock_guard lock(mutex_);
  ++authorize_visits_;
  // Any of these mismatches leaves the location empty, which the handler turns into a 400.
  if (value("client_id") != client_id_ || value("response_type") != "code" || value("code_challenge_method") != "S256") {
    return;
  }
  const std::string redirect = value("redirect_uri");
  // The state comes back percent-encoded on both the success and the refusal path.
  const std::string state_pair = "&state=" + auth::percent_encode_unreserved(value("state"));
  if (!account_) {
    location = redirect + "?error=access_denied" + state_pair;
    return;
  }
  // The code contains '+', '/' and '=', so the exchange, which needs a byte-for-byte match,
  // succeeds only when the client decodes the callback query properly.
  const std::string code = "code-" + std::to_string(codes_.size() + 1) + "+/=";
  codes_.push_back({code, {value("code_challenge"), *account_}});
  location = redirect + "?code=" + auth::percent_encode_unreserved(code) + state_pair;
}

// DigestSign is called twice: first with a null buffer to learn the maximum signature length, then
// to sign, after which the string is cut to the length actually written.
std::string FakeIdentityProvider::sign(std::string_view header_json, std::string_view claims_json) {
  const std::string signed_text = auth::base64url_encode(header_json) + "." + auth::base64url_encode(claims_json);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t length = 0;
  std::string signature;
  if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, signing_key()) != 1 ||
      EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(signed_text.data()),
                     signed_text.size()) != 1) {
    std::abort();
  }
  signature.resize(length);
  if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size()) != 1) {
    std::abort();
  }
  EVP_MD_CTX_free(context);
  signature.resize(length);
  return signed_text + "." + auth::base64url_encode(signature);
}

std::string FakeIdentityProvider::id_token_for(const FakeAccount& account, std::int64_t exp) const {
  nlohmann::json claims = {{"sub", account.sub}, {"iss", issuer()}, {"aud", client_id_},
                           {"exp", exp},         {"token_use", "id"}};
  if (account.email) claims["email"] = *account.email;
  if (!account.groups.empty()) claims["cognito:groups"] = account.groups;
  // The kid matches the single key in jwks_json(), so a verifier can pick that key from the key
  // set.
  const nlohmann::json header = {{"alg", "RS256"}, {"kid", kid()}, {"typ", "JWT"}};
  return sign(header.dump(), claims.dump());
}

std::string FakeIdentityProvider::jwks_json() {
  const nlohmann::json key = {{"kty", "RSA"}, {"alg", "RS256"}, {"use", "sig"}, {"kid", kid()},
                              {"n", auth::base64url_encode(key_number(OSSL_PKEY_PARAM_RSA_N))},
                              {"e", auth::base64url_encode(key_number(OSSL_PKEY_PARAM_RSA_E))}};
  return nlohmann::json{{"keys", nlohmann::json::array({key})}}.dump();
}

auth::RsaPublicKey FakeIdentityProvider::public_key() {
  return {key_number(OSSL_PKEY_PARAM_RSA_N), key_number(OSSL_PKEY_PARAM_RSA_E)};
}

std::vector<auth::FormPairs> FakeIdentityProvider::token_requests() const {
  std::lock_guard lock(mutex_);
  return token_requests_;
}
int FakeIdentityProvider::jwks_requests() const {
  std::lock_guard lock(mutex_);
  return jwks_requests_;
}
int FakeIdentityProvider::authorize_visits() const {
  std::lock_guard lock(mutex_);
  return authorize_visits_;
}

// The opener captures only callback_status, never the provider, and it makes both requests before
// returning.
auth::BrowserOpener FakeIdentityProvider::browser(std::shared_ptr<int> callback_status) const {
  return [callback_status](const std::string& url) -> Status<std::string> {
    const auto page = browser_get(url);
    if (!page) return fail(std::string("the sign-in page did not answer"));
    // A refused sign-in page still counts as success for the opener; no callback request is made.
    if (page->location.empty()) return {};  // the page refused: the browser stays there
    const auto callback = browser_get(page->location);
    // An unreachable callback is recorded as status 0.
    if (callback_status) *callback_status = callback ? callback->status : 0;
    return {};
  };
}

std::optional<BrowserVisit> browser_get(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  const std::size_t path_start = url.find('/', kScheme.size());
  const std::string authority = url.substr(kScheme.size(), path_start - kScheme.size());
  const std::string target = path_start == std::string::npos ? "/" : url.substr(path_start);
  httplib::Client client("http://" + authority);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  const auto reply = client.Get(target.c_str());
  if (!reply) return std::nullopt;
  // The Location header is returned as data and not followed here; browser() makes the second
  // request itself.
  return BrowserVisit{reply->status, reply->get_header_value("Location"), reply->body};
}

}  // namespace zelqor::test_support
