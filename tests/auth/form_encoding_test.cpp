/*
 * Checks the two form encoders and the query parser: strict %XX encoding for token request bodies,
 * + for spaces in queries, and browser-style parsing into ordered pairs that keep duplicates.
 */
#include "auth/form_encoding.hpp"

#include <gtest/gtest.h>

namespace zelqor::auth {
namespace {

TEST(FormEncoding, TokenBodyValuesKeepOnlyUnreservedCharacters) {
  EXPECT_EQ(percent_encode_unreserved("aZ09-._~"), "aZ09-._~");
  // Anything outside letters, digits and -._~ becomes upper-case %XX, so a space here is %20, not
  // +.
  EXPECT_EQ(percent_encode_unreserved("a+b/c=d e*"), "a%2Bb%2Fc%3Dd%20e%2A");
  EXPECT_EQ(percent_encode_unreserved("http://127.0.0.1:9472/cb"), "http%3A%2F%2F127.0.0.1%3A9472%2Fcb");
  EXPECT_EQ(percent_encode_unreserved("\xc3\xa9"), "%C3%A9");
}

TEST(FormEncoding, QueryPairsUsePlusForSpaceAndKeepTheFormSet) {
  // Unlike the token-body encoder, this one keeps * and encodes ~ as %7E.
  EXPECT_EQ(form_urlencode({{"scope", "openid email profile"}, {"x", "*-._~+/"}, {"e", ""}}),
            "scope=openid+email+profile&x=*-._%7E%2B%2F&e=");
}

TEST(FormEncoding, ParsesQueriesAsBrowsersSendThem) {
  // An empty segment between && yields no pair, a key without = gets an empty value, and a bad
  // escape such as %FF does not fail the parse.
  const FormPairs pairs = parse_form_urlencoded("a=1&&b=x+y%2Bz&c&=v&d=%3Cno%3E&e=%FF&a=2");
  const FormPairs expected = {{"a", "1"}, {"b", "x y+z"}, {"c", ""}, {"", "v"},
                              {"d", "<no>"}, {"e", "\xef\xbf\xbd"}, {"a", "2"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(first_form_value(pairs, "a"), "1");
  EXPECT_EQ(first_form_value(pairs, "c"), "");
  EXPECT_EQ(first_form_value(pairs, "A"), std::nullopt);
}

}  // namespace
}  // namespace zelqor::auth
