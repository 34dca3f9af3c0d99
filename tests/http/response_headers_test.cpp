#include "http/response_headers.hpp"

#include <gtest/gtest.h>

namespace zelqor::http {
namespace {

TEST(ResponseHeaders, FirstValueIsKeptOnlyWhenVisibleAscii) {
  ResponseHeaders headers;
  headers.add("content-type", "text/html;\tcharset=utf-8");
  headers.add("Content-Type", "application/json");
  EXPECT_EQ(headers.first_visible_ascii("Content-Type"), "text/html;\tcharset=utf-8");

  ResponseHeaders non_ascii;
  non_ascii.add("Content-Type", "text/html; charset=\xC3\xA9");
  non_ascii.add("Content-Type", "text/plain");
  EXPECT_EQ(non_ascii.first_visible_ascii("content-type"), std::nullopt);
  EXPECT_EQ(non_ascii.first_visible_ascii("Missing"), std::nullopt);
}

TEST(ResponseHeaders, JoinsEveryPassingValueInOrder) {
  ResponseHeaders headers;
  headers.add("X-Robots-Tag", "noindex");
  headers.add("Link", "</a>; rel=canonical");
  headers.add("x-robots-tag", "bad\x7F");
  headers.add("X-ROBOTS-TAG", "nofollow");
  headers.add("X-Robots-Tag", "ctl\x01");
  EXPECT_EQ(headers.joined_visible_ascii("X-Robots-Tag"), "noindex, nofollow");
  EXPECT_EQ(headers.joined_visible_ascii("Link"), "</a>; rel=canonical");

  ResponseHeaders all_bad;
  all_bad.add("Link", "\xFF");
  EXPECT_EQ(all_bad.joined_visible_ascii("Link"), std::nullopt);
}

TEST(VisibleAscii, AcceptsTabAndPrintableBytesOnly) {
  EXPECT_TRUE(is_visible_ascii(""));
  EXPECT_TRUE(is_visible_ascii(" ~\t!"));
  EXPECT_FALSE(is_visible_ascii("a\nb"));
  EXPECT_FALSE(is_visible_ascii("a\x7F"));
  EXPECT_FALSE(is_visible_ascii("\x80"));
}

}  // namespace
}  // namespace zelqor::http
