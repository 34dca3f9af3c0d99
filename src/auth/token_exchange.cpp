/*
 * Talks to the provider's token endpoint in two ways. exchange_code_for_session posts the
 * authorization code with its PKCE verifier and reads the reply through kTokenResponseReader. It
 * then checks the ID token's header, fetches the key set and verifies the token's signature and
 * claims, and only after that fills a StoredSession. ensure_fresh_access_token posts the refresh
 * token when the stored access token is empty or near expiry, writes the renewed fields into the
 * caller's session and saves it. Every request builds its own HTTP client from
 * services.timing.http_timeout and takes the caller's stop token.
 */
#include "auth/token_exchange.hpp"

#include "auth/form_encoding.hpp"
#include "auth/id_token.hpp"
#include "auth/provider_endpoints.hpp"
#include "auth/session_store.hpp"
#include "base/json_reader.hpp"
#include "base/text.hpp"

namespace zelqor::auth {
namespace {

// How long before expires_at a token already counts as stale. With now at 1000, fresh_until is
// 1060: a token expiring at 1060 is refreshed, and one expiring at 1061 is kept.
constexpr std::int64_t kRefreshMarginSeconds = 60;
// Used both when there is no refresh token and when the provider refuses it, so either way the
// user is asked to sign in again.
constexpr std::string_view kSessionExpiredMessage = "Your session expired. Sign in again.";

// refresh_token is the only field declared optional; expires_in is read as a 64-bit integer.
const auto kTokenResponseReader = json::record<TokenResponse>(
    "struct TokenResponse", json::field("access_token", &TokenResponse::access_token, json::string),
    json::field("id_token", &TokenResponse::id_token, json::string),
    json::field("token_type", &TokenResponse::token_type, json::string),
    json::field("expires_in", &TokenResponse::expires_in, json::i64),
    json::optional_field("refresh_token", &TokenResponse::refresh_token, json::string));

// A refresh reply has no refresh_token field, so the stored refresh token is kept. id_token is
// optional: when it is absent, the stored ID token stays.
const auto kRefreshTokenResponseReader = json::record<RefreshTokenResponse>(
    "struct RefreshTokenResponse", json::field("access_token", &RefreshTokenResponse::access_token, json::string),
    json::optional_field("id_token", &RefreshTokenResponse::id_token, json::string),
    json::field("token_type", &RefreshTokenResponse::token_type, json::string),
    json::field("expires_in", &RefreshTokenResponse::expires_in, json::i64));

// Only 2xx counts, so a 1xx or 3xx reply is treated as a refusal.
bool is_success(long status) { return status >= 200 && status <= 299; }

// A failure to build the client is reported as the service being unavailable, not as a sign-in
// refusal.
Result<AuthHttpClient> build_client(const SignInServices& services) {
  auto client = AuthHttpClient::build(services.timing.http_timeout);
  if (!client.ok()) return AppError::service_unavailable("http client init failed: " + client.error());
  return std::move(client).value();
}

Result<TokenResponse> request_tokens(const AuthConfig& config, const SignInServices& services,
                                     const ProviderEndpoints& endpoints, const CodeExchange& exchange,
                                     std::stop_token stop) {
  AuthHttpClient client = ZQ_TRY(build_client(services));
  // The form body is built by hand, with each value percent-encoded so that an & or = inside the
  // code or redirect URI cannot split a field.
  const std::string body = "grant_type=authorization_code&client_id=" + percent_encode_unreserved(config.cognito_client_id) +
                           "&code=" + percent_encode_unreserved(exchange.code) +
                           "&redirect_uri=" + percent_encode_unreserved(exchange.redirect_uri) +
                           "&code_verifier=" + percent_encode_unreserved(exchange.code_verifier);
  auto reply = client.post_form(endpoints.token, body, std::move(stop));
  if (!reply.ok()) return AppError::service_unavailable("token exchange failed: " + reply.error());
  // A non-2xx reply is the provider refusing the code, hence Unauthorized. Its body is decoded
  // lossily so that bytes that are not valid UTF-8 still make a readable message.
  if (!is_success(reply->status)) {
    return AppError::unauthorized("token exchange rejected: " + text::decode_utf8_lossy(reply->body));
  }
  auto tokens = read_token_response(reply->body);
  if (!tokens.ok()) return AppError::service_unavailable("invalid token response: " + tokens.error().text());
  return std::move(tokens).value();
}

// The key set is fetched again for each sign-in, with a client of its own.
Result<JwksResponse> request_key_set(const SignInServices& services, const ProviderEndpoints& endpoints,
                                     std::stop_token stop) {
  AuthHttpClient client = ZQ_TRY(build_client(services));
  auto reply = client.get(endpoints.jwks, std::move(stop));
  if (!reply.ok()) return AppError::service_unavailable("jwks fetch failed: " + reply.error());
  // Whatever the status: a reply that is no key set is reported by what it holds.
  auto jwks = read_jwks_response(reply->body);
  if (!jwks.ok()) return AppError::service_unavailable("invalid jwks response: " + jwks.error().text());
  return std::move(jwks).value();
}

}  // namespace

json::ReadResult<TokenResponse> read_token_response(std::string_view text) {
  return json::read_text(text, kTokenResponseReader);
}

json::ReadResult<RefreshTokenResponse> read_refresh_token_response(std::string_view text) {
  return json::read_text(text, kRefreshTokenResponseReader);
}

Result<StoredSession> exchange_code_for_session(const AuthConfig& config, const SignInServices& services,
                                                const CodeExchange& exchange, std::stop_token stop) {
  const ProviderEndpoints endpoints = provider_endpoints(config, services.provider_base);
  const TokenResponse tokens = ZQ_TRY(request_tokens(config, services, endpoints, exchange, stop));

  // The header is checked before the key set is fetched, so a token with any algorithm other than
  // RS256 is refused without a second request.
  auto header = decode_id_token_header(tokens.id_token);
  if (!header.ok()) return AppError::unauthorized("invalid id token header: " + header.error());
  if (header->alg != "RS256") return AppError::unauthorized("unsupported id token algorithm");

  const JwksResponse jwks = ZQ_TRY(request_key_set(services, endpoints, stop));
  if (!header->kid) return AppError::unauthorized("id token missing kid");
  const JwkKey* key = find_jwk_by_kid(jwks, *header->kid);
  if (key == nullptr) return AppError::unauthorized("id token signing key not found");
  const RsaPublicKey public_key = ZQ_TRY(rsa_key_from_jwk(*key));

  // decode_id_token checks the claims against the issuer, the audience (the client id) and the
  // current time.
  const IdTokenRules rules{endpoints.issuer, config.cognito_client_id, services.unix_now()};
  auto claims = decode_id_token(tokens.id_token, public_key, rules);
  if (!claims.ok()) return AppError::unauthorized("id token verification failed: " + claims.error());

  // sub, email and groups come from the verified claims, and the rest from the token reply. A
  // missing refresh token is stored as empty, which later makes ensure_fresh_access_token ask for
  // a new sign-in. Missing groups become an empty list.
  StoredSession session;
  session.access_token = tokens.access_token;
  session.id_token = tokens.id_token;
  session.refresh_token = tokens.refresh_token.value_or("");
  session.token_type = tokens.token_type;
  // expires_in is relative to now; saturating_add turns it into an absolute time without
  // overflowing, even for a huge value.
  session.expires_at = saturating_add(services.unix_now(), tokens.expires_in);
  session.sub = std::move(claims->sub);
  session.email = std::move(claims->email);
  session.groups = std::move(claims->groups).value_or(std::vector<std::string>());
  return session;
}

Status<> ensure_fresh_access_token(std::optional<StoredSession>& session, const AuthConfig& config,
                                   const SignInServices& services, std::stop_token stop) {
  // A missing session gets a plain sign-in prompt rather than the expiry message.
  if (!session) return AppError::unauthorized("Sign in to continue.");
  const std::int64_t fresh_until = saturating_add(services.unix_now(), kRefreshMarginSeconds);
  // The session is fresh only if it has an access token and that token expires strictly after the
  // margin.
  if (!session->access_token.empty() && session->expires_at > fresh_until) return {};
  if (session->refresh_token.empty()) return AppError::unauthorized(std::string(kSessionExpiredMessage));

  AuthHttpClient client = ZQ_TRY(build_client(services));
  const ProviderEndpoints endpoints = provider_endpoints(config, services.provider_base);
  const std::string body = "grant_type=refresh_token&client_id=" + percent_encode_unreserved(config.cognito_client_id) +
                           "&refresh_token=" + percent_encode_unreserved(session->refresh_token);
  auto reply = client.post_form(endpoints.token, body, std::move(stop));
  if (!reply.ok()) return AppError::service_unavailable("session refresh failed: " + reply.error());
  // A refused refresh is reported as an expired session, and the caller's session is left
  // unchanged, since nothing has been written to it yet.
  if (!is_success(reply->status)) return AppError::unauthorized(std::string(kSessionExpiredMessage));
  auto refreshed = read_refresh_token_response(reply->body);
  if (!refreshed.ok()) {
    return AppError::service_unavailable("invalid session refresh response: " + refreshed.error().text());
  }

  // The session is changed in place before saving. If save_session fails, the caller's session
  // already holds the new token while the saved copy does not.
  session->access_token = std::move(refreshed->access_token);
  if (refreshed->id_token) session->id_token = std::move(*refreshed->id_token);
  session->token_type = std::move(refreshed->token_type);
  session->expires_at = saturating_add(services.unix_now(), refreshed->expires_in);
  return save_session(*services.store, *session);
}

}  // namespace zelqor::auth
