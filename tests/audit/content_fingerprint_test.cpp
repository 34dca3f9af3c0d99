#include "audit/content_fingerprint.hpp"

#include <gtest/gtest.h>

#include <string>

#include "audit/site_fixtures.hpp"

namespace zelqor::audit {
namespace {

TEST(ContentFingerprint, IgnoresLetterCaseAndTheCharactersBetweenWords) {
  // Long enough to reach the digest in several pieces, with letters beyond ASCII among them.
  const std::string body = testing::distinct_words(1000, "W\u00d6rd");
  std::string shouted;
  std::string punctuated = "  -- ";
  for (char c : body) {
    shouted += c == ' ' ? std::string(" \t\n ") : std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    punctuated += c == ' ' ? std::string(", ... ") : std::string(1, c);
  }
  const auto original = content_fingerprint(body);
  ASSERT_TRUE(original.has_value());
  EXPECT_EQ(content_fingerprint(shouted), original);
  EXPECT_EQ(content_fingerprint(punctuated), original);  // leading separators vanish
  // A trailing separator leaves one blank, and other words are other content.
  EXPECT_NE(content_fingerprint(body + " !"), original);
  EXPECT_EQ(content_fingerprint(body + " !"), content_fingerprint(body + "?!."));
  EXPECT_NE(content_fingerprint(testing::distinct_words(1000, "W\u00f6rt")), original);
  // Upper-case beyond ASCII lowers too.
  EXPECT_EQ(content_fingerprint(testing::distinct_words(1000, "w\u00f6rd")), original);
}

TEST(ContentFingerprint, LowerCasesEachCodePointByItsFullMapping) {
  const std::string filler = " " + std::string(600, 'x');
  // U+00C9 lower-cases to U+00E9, U+1E9E to U+00DF; U+0130 to "i" and a combining dot, so it is
  // not the plain "i" that a simple mapping would give.
  EXPECT_EQ(content_fingerprint("\u00c9\u1e9e" + filler), content_fingerprint("\u00e9\u00df" + filler));
  EXPECT_NE(content_fingerprint("\u0130" + filler), content_fingerprint("i" + filler));
  // Digits and letters of other scripts count; symbols separate words.
  EXPECT_EQ(content_fingerprint("\u0417\u0434\u0440\u0430\u0432\u043e 42" + filler),
            content_fingerprint("\u0437\u0434\u0440\u0430\u0432\u043e\u00a9\u00a942" + filler));
}

TEST(ContentFingerprint, NeedsFiveHundredAlphanumerics) {
  EXPECT_EQ(content_fingerprint(std::string(499, 'a') + " !!! ???"), std::nullopt);
  EXPECT_TRUE(content_fingerprint(std::string(500, 'a')).has_value());
  EXPECT_EQ(content_fingerprint(""), std::nullopt);
}

}  // namespace
}  // namespace zelqor::audit
