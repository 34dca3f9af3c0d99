#pragma once

// The thresholds that the page rules and the page sub-scores judge by together: a page that a
// rule calls slow, oversized, thin or badly titled is the one the score marks down for it.

#include <cstddef>
#include <cstdint>

namespace zelqor::audit {

// A response taking more than this is slow.
inline constexpr std::uint64_t kSlowResponseMs = 3000;
// An HTML body of more than this many bytes is oversized.
inline constexpr std::uint64_t kOversizedHtmlBytes = 1'500'000;
// A title's length in characters is fine from the first to the second, both included.
inline constexpr std::size_t kTitleMinChars = 10;
inline constexpr std::size_t kTitleMaxChars = 70;
// From this many body words on, a page has substantial content: below it the page is thin and
// gives little entity context, and it earns the scores' bonuses for substance.
inline constexpr std::size_t kSubstantialContentWords = 300;

}  // namespace zelqor::audit
