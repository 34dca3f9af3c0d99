#include "audit/content_fingerprint.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>

#include "base/text.hpp"

namespace zelqor::audit {
namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// The normalised text goes to the digest in pieces of about this size, never held whole.
constexpr std::size_t kChunkBytes = 4096;

// A digest failure means the library is broken (or out of memory): a programmer-level error that
// the audit task's top level records.
void check(int result) {
  if (result != 1) throw std::runtime_error("SHA-256 digest failed");
}

}  // namespace

std::optional<ContentFingerprint> content_fingerprint(std::string_view body_text) {
  DigestContext context(EVP_MD_CTX_new());
  if (!context) throw std::runtime_error("SHA-256 digest could not be created");
  check(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr));

  std::string chunk;
  chunk.reserve(kChunkBytes + 16);
  std::size_t alphanumerics = 0;
  bool previous_alphanumeric = false;
  for (std::size_t pos = 0; pos < body_text.size();) {
    const char32_t code_point = text::next_code_point(body_text, pos);
    if (text::is_alphanumeric(code_point)) {
      text::append_lower(chunk, code_point);
      ++alphanumerics;
      previous_alphanumeric = true;
    } else {
      if (previous_alphanumeric) chunk.push_back(' ');
      previous_alphanumeric = false;
    }
    if (chunk.size() >= kChunkBytes) {
      check(EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()));
      chunk.clear();
    }
  }
  if (alphanumerics < kFingerprintMinAlphanumerics) return std::nullopt;
  check(EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()));

  ContentFingerprint digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(context.get(), digest.data(), &length));
  if (length != digest.size()) throw std::runtime_error("SHA-256 digest has an unexpected length");
  return digest;
}

}  // namespace zelqor::audit
