/*
 * Tests cutting text to a maximum count of code points: longer text keeps its first code points
 * and gains an ellipsis, while text at or under the limit is left alone. exceeds_kept_length must
 * agree with whether kept_text changed anything, and keep_text applies kept_text's cut in place to
 * a string or a present optional and leaves an absent optional absent.
 */
#include "crawler/kept_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/text.hpp"

namespace zelqor::crawler {
namespace {

TEST(KeptText, KeepsTheFirstCodePointsAndMarksTheCut) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string kept;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},                       // exactly the length: whole
      {"abcd", 3, "abc\u2026"},                // one more: cut
      {"\u00e9t\u00e9 d\u00e9", 3, "\u00e9t\u00e9\u2026"},  // counted in code points, not bytes
      {"a\U0001F600\U0001F600b", 2, "a\U0001F600\u2026"},   // a four-byte code point stays whole
  };
  for (const Case& c : cases) {
    const std::string kept = kept_text(c.text, c.max);
    EXPECT_EQ(kept, c.kept) << c.text;
    EXPECT_TRUE(text::is_valid_utf8(kept)) << c.text;
    // exceeds_kept_length is true exactly when kept_text altered the text.
    EXPECT_EQ(exceeds_kept_length(c.text, c.max), kept != c.text) << c.text;
  }
}

TEST(KeptText, HoldsTextsInPlaceAndLeavesAbsentOnesAbsent) {
  // One character over the limit is cut to kMaxKeptTextCodePoints characters plus the ellipsis.
  std::string long_text(kMaxKeptTextCodePoints + 1, 'x');
  keep_text(long_text);
  EXPECT_EQ(long_text, std::string(kMaxKeptTextCodePoints, 'x') + "\u2026");

  std::optional<std::string> absent;
  keep_text(absent);
  EXPECT_FALSE(absent);
  // Text of exactly the limit is left whole.
  std::optional<std::string> whole = std::string(kMaxKeptTextCodePoints, 'y');
  keep_text(whole);
  EXPECT_EQ(whole, std::string(kMaxKeptTextCodePoints, 'y'));
}

}  // namespace
}  // namespace zelqor::crawler
