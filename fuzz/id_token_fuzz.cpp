// Feeds arbitrary bytes to the sign-in token readers: the first line as the provider's key set
// (JWKS), the rest as an ID token, checked against every key the set yields and against a fixed
// key. Nothing may crash, and no token the fuzzer can make verifies against a key it did not
// sign with.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "auth/base64url.hpp"
#include "auth/id_token.hpp"

namespace {

// A 2048-bit modulus (of a key whose private half nobody has) with exponent 65537.
const zelqor::auth::RsaPublicKey& fixed_key() {
  static const zelqor::auth::RsaPublicKey key = [] {
    std::string modulus(256, '\xc5');
    modulus[255] = '\x01';
    return zelqor::auth::RsaPublicKey{modulus, std::string("\x01\x00\x01", 3)};
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor::auth;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view jwks_text = input.substr(0, split);
  const std::string_view token = split == std::string_view::npos ? input : input.substr(split + 1);

  const IdTokenRules rules{"https://issuer.example/pool", "client-test", 1700000000, 60};
  if (const auto header = decode_id_token_header(token); header.ok()) {
    if (header->kid) (void)header->kid->size();
  }
  if (decode_id_token(token, fixed_key(), rules).ok()) std::abort();
  if (const auto jwks = read_jwks_response(jwks_text); jwks.ok()) {
    for (const JwkKey& jwk : jwks->keys) {
      if (jwk.kid && find_jwk_by_kid(*jwks, *jwk.kid) == nullptr) std::abort();
      if (const auto key = rsa_key_from_jwk(jwk); key.ok()) (void)decode_id_token(token, *key, rules);
    }
  }
  if (const auto decoded = base64url_decode(token); decoded.ok()) {
    const auto again = base64url_decode(base64url_encode(*decoded));
    if (!again.ok() || *again != *decoded) std::abort();
  }
  return 0;
}
