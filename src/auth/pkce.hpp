#pragma once

// PKCE (RFC 7636, method S256) and the state value of a sign-in, from OpenSSL's random source.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::auth {

struct PkceValues {
  std::string code_verifier;   // 43 characters: 32 random bytes, base64url
  std::string code_challenge;  // 43 characters: base64url of SHA-256 over the verifier's text
  std::string state;           // 22 characters: 16 random bytes, base64url
};

// Unpadded base64url of SHA-256 over the verifier text (not over its random bytes).
std::string code_challenge_for(std::string_view code_verifier);

// Fresh values, made in the order verifier, challenge, state. Fails only when the random source
// does: Io with its text.
Result<PkceValues> make_pkce_values();

// Byte-for-byte equality whose time does not depend on where the texts differ.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace zelqor::auth
