#pragma once

// A fixed-size stand-in for a text too long to keep, by which two texts are still told equal or
// not: their SHA-256 digests.

#include <array>
#include <string>
#include <string_view>

namespace zelqor::audit {

using TextDigest = std::array<unsigned char, 32>;

TextDigest text_digest(std::string_view text);

// Keys for one map that holds both texts and digests of texts too long to keep: each is marked as
// what it is, so that a text never meets a digest.
std::string text_key(std::string_view text);
std::string digest_key(const TextDigest& digest);

}  // namespace zelqor::audit
