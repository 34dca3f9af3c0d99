#include "base/json_write.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelqor::json {
namespace {

TEST(AppendF32, WritesTheShortestTextWithAFractionOrExponent) {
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
    std::string out = "[";
    append_f32(out, value);
    EXPECT_EQ(out, "[" + expected) << expected;
  }
}

TEST(AppendF32, EveryWrittenTextReadsBackToTheSameFloat) {
  for (float value : {0.1F, 1.0F / 3.0F, 123456.789F, 9.999999e-39F, 7e37F}) {
    std::string out;
    append_f32(out, value);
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

// Replies written in one pass must read exactly as nlohmann's compact dump of the same text:
// escapes, kept UTF-8 and where each U+FFFD of invalid UTF-8 goes.
std::string nlohmann_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(AppendString, WritesWhatNlohmannWritesForAnyBytes) {
  const std::string long_ascii = "The title of this page has 18 characters; search results show up to about 60.";
  const std::vector<std::string> cases = {
      long_ascii,
      long_ascii + "\"" + long_ascii,                                   // a quote inside a long run
      std::string("\x7f\x1f\x00 tail\x00", 9),                             // DEL is kept, controls escaped
      "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",  // edges of each form
      "\xE0\x9F\x80",                                                    // overlong three-byte form
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 beyond U+10FFFF",
      "\xC1\xBF overlong two-byte form",
      "cut at the end \xF0\x9F\x98",
      long_ascii + "\xC3",                                                 // cut after a run of words
      "\x80\x80 stray continuations " + long_ascii,
  };
  for (const std::string& text : cases) {
    std::string out = "[1,";
    append_string(out, text);
    EXPECT_EQ(out, "[1," + nlohmann_text(text)) << ::testing::PrintToString(text);
  }

  // Random byte strings mixing ASCII, the bytes that need escapes, and lead and continuation bytes.
  std::mt19937 random(20260214);
  const std::string alphabet = "ab \"\\\n\x01\x1f\x7f\x80\xbf\xc2\xc3\xdf\xe0\xe2\xed\xef\xf0\xf4\xf5\xff";
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 24, ' ');
    for (char& byte : text) byte = alphabet[random() % alphabet.size()];
    std::string out;
    append_string(out, text);
    ASSERT_EQ(out, nlohmann_text(text)) << ::testing::PrintToString(text);
  }
}

TEST(AppendInteger, WritesDecimal) {
  std::string out;
  for (std::int64_t value : {std::int64_t{0}, std::int64_t{-7}, std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max()}) {
    append_integer(out, value);
    out += ',';
  }
  EXPECT_EQ(out, "0,-7,-9223372036854775808,9223372036854775807,");
}

}  // namespace
}  // namespace zelqor::json
