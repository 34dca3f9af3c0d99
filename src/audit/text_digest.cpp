#include "audit/text_digest.hpp"

#include <stdexcept>

#include <openssl/evp.h>

namespace zelqor::audit {

TextDigest text_digest(std::string_view text) {
  TextDigest digest{};
  unsigned int length = 0;
  // A digest failure means the library is broken (or out of memory): a programmer-level error that
  // the audit task's top level records.
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  return digest;
}

std::string text_key(std::string_view text) {
  std::string key;
  key.reserve(text.size() + 1);
  key += '=';
  key += text;
  return key;
}

std::string digest_key(const TextDigest& digest) {
  std::string key;
  key.reserve(digest.size() + 1);
  key += '#';
  key.append(digest.begin(), digest.end());
  return key;
}

}  // namespace zelqor::audit
