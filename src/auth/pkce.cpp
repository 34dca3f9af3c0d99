/*
 * Draws the PKCE verifier and the state from OpenSSL's random source, derives the S256 challenge,
 * and compares texts in constant time. make_pkce_values fills the verifier before the challenge,
 * because the challenge hashes the verifier's text.
 */
#include "auth/pkce.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

#include "auth/base64url.hpp"

namespace zelqor::auth {
namespace {

template <std::size_t N>
Result<std::string> random_base64url() {
  std::array<unsigned char, N> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::array<char, 256> text{};
    ERR_error_string_n(ERR_get_error(), text.data(), text.size());
    return AppError::io(std::string("secure random source failed: ") + text.data());
  }
  std::string encoded = base64url_encode(bytes);
  // The raw random bytes are wiped after encoding, so only the encoded text leaves this function.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return encoded;
}

}  // namespace

std::string code_challenge_for(std::string_view code_verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(code_verifier.data()), code_verifier.size(), digest.data());
  return base64url_encode(digest);
}

Result<PkceValues> make_pkce_values() {
  PkceValues values;
  values.code_verifier = ZQ_TRY(random_base64url<32>());
  values.code_challenge = code_challenge_for(values.code_verifier);
  values.state = ZQ_TRY(random_base64url<16>());
  return values;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only a difference in length returns early. Two empty texts count as equal without a memory
  // comparison.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zelqor::auth
