#pragma once

// The identity provider's token endpoint: the code exchange that ends a sign-in (with the ID
// token's verification against the provider's key set) and the refresh that renews an access
// token shortly before it expires.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "auth/auth_config.hpp"
#include "auth/auth_state.hpp"
#include "auth/stored_session.hpp"
#include "base/json_error.hpp"
#include "base/result.hpp"

namespace zelqor::auth {

struct TokenResponse {
  std::string access_token;
  std::string id_token;
  std::string token_type;
  std::int64_t expires_in = 0;  // seconds; a number with a fraction or an exponent is refused
  std::optional<std::string> refresh_token;
};

struct RefreshTokenResponse {
  std::string access_token;
  std::optional<std::string> id_token;
  std::string token_type;
  std::int64_t expires_in = 0;
};

json::ReadResult<TokenResponse> read_token_response(std::string_view text);
json::ReadResult<RefreshTokenResponse> read_refresh_token_response(std::string_view text);

// What the callback and the pending sign-in bring to the exchange.
struct CodeExchange {
  std::string code;
  std::string code_verifier;
  std::string redirect_uri;
};

// Exchanges the code for tokens, verifies the ID token (RS256 with the key of its `kid` from the
// key set fetched now; `iss`, `aud` and `exp` with 60 seconds of leeway) and builds the session.
// Nothing is saved or installed here.
Result<StoredSession> exchange_code_for_session(const AuthConfig& config, const SignInServices& services,
                                                const CodeExchange& exchange, std::stop_token stop = {});

// Renews the access token with the refresh token when it is empty or expires within 60 seconds,
// then saves the session; otherwise does nothing. The caller holds the AuthState lock.
Status<> ensure_fresh_access_token(std::optional<StoredSession>& session, const AuthConfig& config,
                                   const SignInServices& services, std::stop_token stop = {});

}  // namespace zelqor::auth
