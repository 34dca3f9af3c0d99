/*
 * Checks the JSON writers. append_f32 appends to an existing string the shortest text that reads
 * back as the same float. That text always has a fraction or an exponent, and null stands in for
 * infinities and NaN. append_string appends a quoted string with JSON escapes, passing valid UTF-8
 * through unchanged and replacing an invalid byte with the Unicode replacement character.
 */
#include "base/json_write.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelqor::json {
namespace {

TEST(AppendF32, WritesTheShortestTextWithAFractionOrExponent) {
  // Whole values get ".0", up to at least 16777216, while large and small magnitudes use exponent
  // form with no ".0" on the mantissa, e.g. "1e20".
  const std::vector<std::pair<float, std::string>> cases = {
      {2.0F, "2.0"},
      {0.4F, "0.4"},
      {0.35F, "0.35"},
      {0.25F, "0.25"},
      {-1.0F, "-1.0"},
      {-0.0F, "-0.0"},
      {0.0F, "0.0"},
      {16777216.0F, "16777216.0"},
      {1e20F, "1e20"},
      {1e-7F, "1e-7"},
      {1.5e-7F, "1.5e-7"},
      {10000.0F, "10000.0"},
      {1234.5F, "1234.5"},
      {0.000001F, "0.000001"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& [value, expected] : cases) {
    // The output starts as "[" to check that append_f32 appends instead of overwriting.
    std::string out = "[";
    append_f32(out, value);
    EXPECT_EQ(out, "[" + expected) << expected;
  }
}

TEST(AppendF32, EveryWrittenTextReadsBackToTheSameFloat) {
  for (float value : {0.1F, 1.0F / 3.0F, 123456.789F, 9.999999e-39F, 7e37F}) {
    std::string out;
    append_f32(out, value);
    // strtof reads each output back, and exact equality checks the round trip.
    EXPECT_EQ(std::strtof(out.c_str(), nullptr), value) << out;
  }
}

TEST(AppendString, EscapesAndKeepsUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"zelqor/0.1", R"("zelqor/0.1")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nbreak\ttab\x01", R"("line\nbreak\ttab\u0001")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& [text, expected] : cases) {
    std::string out;
    append_string(out, text);
    EXPECT_EQ(out, expected);
  }
}

}  // namespace
}  // namespace zelqor::json
