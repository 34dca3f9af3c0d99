/*
 * Checks PKCE value generation and its base64url helper: a known verifier and challenge pair, the
 * lengths and alphabet of fresh values, exact state comparison, and unpadded encoding with strict
 * decoding.
 */
#include "auth/pkce.hpp"

#include <gtest/gtest.h>

#include <set>

#include "auth/base64url.hpp"

namespace zelqor::auth {
namespace {

TEST(Pkce, TheAppendixBExample) {
  // RFC 7636, appendix B: the 32 random octets, their verifier and its S256 challenge.
  const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96,  125, 216, 173, 187, 186,
                                  22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,   88,  83,  132, 141, 121};
  // The 32 octets encode to 43 symbols without padding, the verifier length every fresh value
  // below has too.
  const std::string verifier = base64url_encode(octets);
  EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(code_challenge_for(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, EveryStartMakesFreshUrlSafeValuesOfTheirLengths) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto values = make_pkce_values();
    ASSERT_TRUE(values.ok());
    // 43 unpadded symbols carry 32 bytes and 22 carry 16; the S256 challenge is a 32-byte SHA-256
    // digest, so it is 43 symbols as well.
    EXPECT_EQ(values->code_verifier.size(), 43u);
    EXPECT_EQ(values->code_challenge.size(), 43u);
    EXPECT_EQ(values->state.size(), 22u);
    EXPECT_EQ(values->code_challenge, code_challenge_for(values->code_verifier));
    for (const std::string* text : {&values->code_verifier, &values->code_challenge, &values->state}) {
      EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                std::string::npos)
          << *text;
      // All 150 values share one set, so a verifier that reappeared as a state would also fail.
      EXPECT_TRUE(seen.insert(*text).second) << "repeated value " << *text;
    }
  }
}

TEST(Pkce, StateComparisonIsExact) {
  EXPECT_TRUE(constant_time_equals("abcDEF-_", "abcDEF-_"));
  // Strings of different lengths compare unequal, and two empty strings compare equal.
  EXPECT_TRUE(constant_time_equals("", ""));
  EXPECT_FALSE(constant_time_equals("abcDEF-_", "abcDEF-a"));
  EXPECT_FALSE(constant_time_equals("abc", "abcd"));
  EXPECT_FALSE(constant_time_equals("", "a"));
}

TEST(Base64url, EncodesWithoutPaddingAndDecodesBack) {
  // One, two and three trailing bytes give 2, 3 and 4 symbols with no padding, and the last case
  // produces the two symbols that stand for 62 and 63.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {std::string("\xfb\xff\xbf", 3), "-_-_"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64url_encode(bytes), text);
    const auto decoded = base64url_decode(text);
    ASSERT_TRUE(decoded.ok()) << text;
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64url, RefusesPaddingForeignSymbolsBadLengthsAndStrayBits) {
  // = and the standard alphabet's + and / are refused at their offset, five symbols is a length no
  // byte string encodes to, and nonzero unused bits in the last symbol are refused so each byte
  // string has a single text.
  const std::pair<const char*, const char*> cases[] = {
      {"Zg==", "invalid base64url symbol at offset 2"},
      {"Zm9+", "invalid base64url symbol at offset 3"},
      {"Zm9/", "invalid base64url symbol at offset 3"},
      {"Zm9vY", "invalid base64url length"},
      {"Zh", "invalid base64url last symbol at offset 1"},  // "Zg" is the one text of "f"
  };
  for (const auto& [text, error] : cases) {
    const auto decoded = base64url_decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), error);
  }
}

}  // namespace
}  // namespace zelqor::auth
