#include "audit/content_fingerprint.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>

#include "base/ascii_case.hpp"
#include "base/text.hpp"

namespace zelqor::audit {
namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

constexpr std::size_t kChunkBytes = 4096;
// The longest full lower-case mapping of one code point: three code points of up to 4 bytes.
constexpr std::size_t kMaxLowerBytes = 12;

// A digest failure means the library is broken (or out of memory): a programmer-level error that
// the audit task's top level records.
void check(int result) {
  if (result != 1) throw std::runtime_error("SHA-256 digest failed");
}

// Each ASCII byte's lower-case form when it is a letter or a digit, else 0.
constexpr std::array<char, 128> kAsciiLowerAlphanumeric = [] {
  std::array<char, 128> table{};
  for (char c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = c;
  for (char c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = ascii_lower(c);
  return table;
}();

}  // namespace

std::optional<ContentFingerprint> content_fingerprint(std::string_view body_text) {
  DigestContext context(EVP_MD_CTX_new());
  if (!context) throw std::runtime_error("SHA-256 digest could not be created");
  check(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr));

  // The normalised text is fed in pieces of up to kChunkBytes, never held whole.
  std::array<char, kChunkBytes + kMaxLowerBytes + 1> chunk;
  std::size_t used = 0;
  const auto feed = [&] {
    check(EVP_DigestUpdate(context.get(), chunk.data(), used));
    used = 0;
  };
  std::size_t alphanumerics = 0;
  bool previous_alphanumeric = false;
  std::string lowered;
  for (std::size_t pos = 0; pos < body_text.size();) {
    // ASCII, most of any text, goes through a table and without branches: a letter or digit is
    // written lowered, any other byte as a blank that only counts after a letter or digit.
    for (; pos < body_text.size(); ++pos) {
      const auto byte = static_cast<unsigned char>(body_text[pos]);
      if (byte >= 0x80) break;
      if (used >= kChunkBytes) feed();
      const char lower = kAsciiLowerAlphanumeric[byte];
      const bool alphanumeric = lower != 0;
      chunk[used] = alphanumeric ? lower : ' ';
      used += (alphanumeric || previous_alphanumeric) ? 1 : 0;
      alphanumerics += alphanumeric ? 1 : 0;
      previous_alphanumeric = alphanumeric;
    }
    if (pos == body_text.size()) break;
    if (used >= kChunkBytes) feed();
    const char32_t code_point = text::next_code_point(body_text, pos);
    if (text::is_alphanumeric(code_point)) {
      lowered.clear();
      text::append_lower(lowered, code_point);
      std::copy(lowered.begin(), lowered.end(), chunk.begin() + static_cast<std::ptrdiff_t>(used));
      used += lowered.size();
      ++alphanumerics;
      previous_alphanumeric = true;
    } else {
      if (previous_alphanumeric) chunk[used++] = ' ';
      previous_alphanumeric = false;
    }
  }
  if (alphanumerics < kFingerprintMinAlphanumerics) return std::nullopt;
  feed();

  ContentFingerprint digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(context.get(), digest.data(), &length));
  if (length != digest.size()) throw std::runtime_error("SHA-256 digest has an unexpected length");
  return digest;
}

}  // namespace zelqor::audit
