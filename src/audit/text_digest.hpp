#pragma once

// A fixed-size stand-in for a text too long to keep, by which two texts are still told equal or
// not: their SHA-256 digests.

#include <array>
#include <string_view>

namespace zelqor::audit {

using TextDigest = std::array<unsigned char, 32>;

TextDigest text_digest(std::string_view text);

}  // namespace zelqor::audit
