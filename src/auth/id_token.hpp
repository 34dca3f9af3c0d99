#pragma once

// The ID token of a sign-in: a JSON Web Token signed with RS256 by a key of the provider's key
// set (JWKS). Error texts describe the fault and never quote the token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_error.hpp"
#include "base/result.hpp"

namespace zelqor::auth {

struct IdTokenHeader {
  std::string alg;
  std::optional<std::string> kid;
};

// The first of the token's three dot-separated parts, as base64url JSON with a text `alg`.
Result<IdTokenHeader, std::string> decode_id_token_header(std::string_view token);

struct JwkKey {
  std::optional<std::string> kid;
  std::optional<std::string> n;  // RSA modulus, base64url, big-endian
  std::optional<std::string> e;  // RSA public exponent, base64url, big-endian
};

struct JwksResponse {
  std::vector<JwkKey> keys;
};

json::ReadResult<JwksResponse> read_jwks_response(std::string_view text);

// The first key, in the set's order, whose `kid` equals `kid` byte for byte; keys without one
// are passed over.
const JwkKey* find_jwk_by_kid(const JwksResponse& jwks, std::string_view kid);

struct RsaPublicKey {
  std::string modulus;   // big-endian bytes
  std::string exponent;  // big-endian bytes
};

// ServiceUnavailable "jwks key missing n" / "jwks key missing e" / "invalid jwks rsa key: {}".
Result<RsaPublicKey> rsa_key_from_jwk(const JwkKey& key);

struct IdTokenClaims {
  std::string sub;
  std::int64_t exp = 0;
  std::optional<std::vector<std::string>> groups;  // "cognito:groups"
  std::optional<std::string> email;
};

struct IdTokenRules {
  std::string issuer;    // `iss` must equal it
  std::string audience;  // `aud` (a text or a list of texts) must contain it
  std::int64_t now = 0;  // Unix seconds
  std::int64_t leeway_seconds = 60;  // a token whose `exp` lies further in the past is refused
};

// Verifies the RS256 signature with `key`, then `exp`, `iss` and `aud` by `rules`, and reads the
// claims. The error is the verifier's text.
Result<IdTokenClaims, std::string> decode_id_token(std::string_view token, const RsaPublicKey& key,
                                                   const IdTokenRules& rules);

}  // namespace zelqor::auth
