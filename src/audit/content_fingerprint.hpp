#pragma once

// The fingerprint of a page's primary content, by which the site analysis finds pages that say
// the same thing: the body text with letter case and the punctuation and spacing between words
// ignored.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zelqor::audit {

using ContentFingerprint = std::array<unsigned char, 32>;  // a SHA-256 digest

// Pages with fewer alphanumeric characters than this have too little text to compare.
inline constexpr std::size_t kFingerprintMinAlphanumerics = 500;

// SHA-256 of the text walked one code point at a time: each alphanumeric character as its full
// lower-case mapping, each run of other characters after one as a single blank (leading runs
// vanish, a trailing run leaves one blank). None when fewer than 500 alphanumerics were counted.
std::optional<ContentFingerprint> content_fingerprint(std::string_view body_text);

}  // namespace zelqor::audit
