/*
 * Checks that percent_decode_path turns each %XX escape into its byte, taking hex digits in either
 * case, and returns nullopt for a lone or short percent sign, a non-hex digit, or an escape that
 * decodes to NUL.
 */
#include "base/percent_decode.hpp"

#include <gtest/gtest.h>

namespace zelqor {
namespace {

TEST(PercentDecodePath, DecodesEscapesAndRefusesMalformedOnesAndNul) {
  EXPECT_EQ(percent_decode_path("a%2Fb%2fc"), "a/b/c");
  EXPECT_EQ(percent_decode_path("%E2%80%94"), "\xE2\x80\x94");
  EXPECT_EQ(percent_decode_path("plain"), "plain");
  EXPECT_EQ(percent_decode_path("%41"), "A");
  EXPECT_EQ(percent_decode_path(""), "");
  EXPECT_EQ(percent_decode_path("%"), std::nullopt);
  EXPECT_EQ(percent_decode_path("%4"), std::nullopt);
  EXPECT_EQ(percent_decode_path("%G0"), std::nullopt);
  EXPECT_EQ(percent_decode_path("%00"), std::nullopt);
}

}  // namespace
}  // namespace zelqor
