/*
 * Tests the UTF-8 helpers of zelqor::text: lossy decoding and validation, code-point counting and
 * prefix cutting, white-space classification, trimming and splitting, stepping through and
 * encoding code points, lower-casing and the alphanumeric test. Many checks compare two functions
 * with each other rather than with fixed text. Validity must hold exactly when lossy decoding
 * changes nothing, counts must match the lead bytes of the decoded text, and each encoding must
 * decode back to its code point. Inputs are often padded with runs of ASCII so that each awkward
 * byte falls at different offsets within the eight-byte words the functions read.
 */
#include "base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace zelqor::text {
namespace {

// The UTF-8 form of U+FFFD, which each bad subpart becomes; every replaced expectation below is
// built by concatenating it.
const std::string kFffd = "\xEF\xBF\xBD";

// One row of the lossy-decoding table; name is streamed on failure so the failing row can be told
// apart.
struct DecodeCase {
  std::string_view name;
  std::string input;
  std::string expected;
};

// A lead whose next byte is outside its allowed range ends its subpart at the lead, so E0 80 AF
// gives three replacements: E0 alone, then 80 and AF each as lone continuations. A truncated
// sequence whose bytes were all acceptable so far is one subpart, so E2 82 gives a single
// replacement.
TEST(DecodeUtf8Lossy, ReplacesEachMaximalSubpart) {
  const std::vector<DecodeCase> cases = {
      {"empty", "", ""},
      {"ascii", "plain text", "plain text"},
      {"two byte", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"three byte", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"four byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"valid replacement char stays", kFffd, kFffd},
      {"lone continuation", "a\x80z", "a" + kFffd + "z"},
      {"two lone continuations", "\x80\xBF", kFffd + kFffd},
      {"overlong lead C0", "\xC0\xAF", kFffd + kFffd},
      {"overlong lead C1", "\xC1\xBF", kFffd + kFffd},
      {"overlong three byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"F5 lead", "\xF5\x80", kFffd + kFffd},
      {"FF byte", "\xFF", kFffd},
      {"truncated three byte is one subpart", "\xE2\x82", kFffd},
      {"truncated four byte is one subpart", "\xF0\x9F\x98", kFffd},
      {"truncated then ascii", "\xF0\x9F\x98z", kFffd + "z"},
      {"truncated then new lead", "\xE2\x82\xC3\xA9", kFffd + "\xC3\xA9"},
      {"lead then ascii", "\xC3(", kFffd + "("},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << c.name;
    // Well-formed exactly when nothing is replaced, also after a run of ASCII read eight bytes at a
    // time.
    const bool valid = c.input == c.expected;
    EXPECT_EQ(is_valid_utf8(c.input), valid) << c.name;
    // Thirteen ASCII bytes push the case's first byte to offset 13, five bytes into the second
    // eight-byte word, and the trailing text checks that a valid case stays valid and an invalid
    // one stays invalid when more follows it.
    EXPECT_EQ(is_valid_utf8(std::string(13, 'a') + c.input + "tail"), valid) << c.name;
  }
}

TEST(CountCodePoints, CountsCodePointsNotBytes) {
  EXPECT_EQ(count_code_points(""), 0u);
  EXPECT_EQ(count_code_points("abc"), 3u);
  // Five bytes but four code points: the closing two-byte sequence counts once.
  EXPECT_EQ(count_code_points("caf\xC3\xA9"), 4u);
  EXPECT_EQ(count_code_points("\xF0\x9F\x98\x80\xE2\x82\xAC"), 2u);
  // Invalid input counts as its decoded form would.
  EXPECT_EQ(count_code_points("\xE2\x82z"), 2u);
}

// Code points of a text, read from its lossy decoding: every byte that is not a continuation.
std::size_t decoded_code_points(std::string_view text) {
  // Decoding first turns every bad subpart into one replacement sequence, so counting lead bytes
  // afterwards gives the count of the lossy form; for example E2 82 z decodes to a replacement and
  // z, two leads.
  const std::string decoded = decode_utf8_lossy(text);
  return static_cast<std::size_t>(std::count_if(decoded.begin(), decoded.end(), [](char byte) {
    // Masking with 0xC0 keeps the top two bits; only 10xxxxxx is a continuation, so ASCII and
    // every lead byte are counted.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// Each text is `before` a's, the piece, `after` b's and the piece again, so with before from 0 to
// 17 the first copy starts at every offset across two words and the second copy sits after runs of
// 0, 3, 8 or 16 further bytes.
TEST(CountCodePoints, AgreesWithTheDecodedTextAcrossRunsOfAscii) {
  // ASCII is read eight bytes at a time: the pieces land before, inside and after such words,
  // and the cuts fall inside and at the ends of them.
  const std::vector<std::string> pieces = {"", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xE2\x82z", "\x80", "\xF0\x9F"};
  for (const std::string& piece : pieces) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 3, 8, 16}) {
        const std::string text = std::string(before, 'a') + piece + std::string(after, 'b') + piece;
        const std::size_t total = decoded_code_points(text);
        ASSERT_EQ(count_code_points(text), total) << before << " " << after;
        // Asking for one more code point than exist checks that prefix_bytes stops at the end of
        // the text and that the prefix count saturates at total.
        for (std::size_t wanted = 0; wanted <= total + 1; ++wanted) {
          const std::size_t cut = prefix_bytes(text, wanted);
          ASSERT_LE(cut, text.size());
          EXPECT_EQ(count_code_points(std::string_view(text).substr(0, cut)), std::min(wanted, total))
              << before << " " << after << " " << wanted;
          // The cut never splits a code point: the rest counts what the prefix does not.
          EXPECT_EQ(count_code_points(std::string_view(text).substr(cut)), total - std::min(wanted, total))
              << before << " " << after << " " << wanted;
        }
      }
    }
  }
}

TEST(PrefixBytes, CutsAtCodePointBoundaries) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 1 + 2 + 3 + 4 bytes
  // Expected cuts 0, 1, 3, 6 and 10 are the running sums of the 1, 2, 3 and 4 byte sequences; any
  // request past four stays at the full 10 bytes.
  EXPECT_EQ(prefix_bytes(text, 0), 0u);
  EXPECT_EQ(prefix_bytes(text, 1), 1u);
  EXPECT_EQ(prefix_bytes(text, 2), 3u);
  EXPECT_EQ(prefix_bytes(text, 3), 6u);
  EXPECT_EQ(prefix_bytes(text, 4), 10u);
  EXPECT_EQ(prefix_bytes(text, 99), 10u);
  EXPECT_EQ(prefix_bytes("", 5), 0u);
  // A truncated sequence at the end never makes the cut run past the text.
  EXPECT_EQ(prefix_bytes("a\xF0\x9F", 5), 3u);
}

// Sweeps every value from 0 to 0x10FFFF so the check holds both ways: each hit must be in the
// list, and since the list has no duplicates, a hit count equal to its size means every listed
// value was hit.
TEST(IsWhiteSpace, HasExactlyTheTwentyFiveCodePoints) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                       0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                       0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                       0x2029, 0x202F, 0x205F, 0x3000};
  std::size_t found = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (is_white_space(cp)) {
      ++found;
      EXPECT_NE(std::find(white.begin(), white.end(), cp), white.end())
          << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
  EXPECT_EQ(found, white.size());
  // Look-alikes that are not White_Space.
  for (char32_t cp : {0x200Bu, 0x180Eu, 0xFEFFu, 0x1Cu, 0x1Fu, 0x00u}) {
    EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// Expected results of trim, trim_start and trim_end for one input.
struct TrimCase {
  std::string_view name;
  std::string input;
  std::string both;
  std::string start;
  std::string end;
};

// Only White_Space code points at the ends are removed, whatever their byte length; an invalid
// byte stops trimming like ordinary content, so " \x80 " keeps the \x80, and white space between
// other characters is never touched.
TEST(Trim, RemovesUnicodeWhiteSpaceAtTheEnds) {
  const std::string nbsp = "\xC2\xA0";
  const std::string ideographic = "\xE3\x80\x80";
  const std::string nel = "\xC2\x85";
  const std::vector<TrimCase> cases = {
      {"empty", "", "", "", ""},
      {"only space", " \t\n", "", "", ""},
      {"ascii", "  a b  ", "a b", "a b  ", "  a b"},
      {"non-ascii space", nbsp + "x" + ideographic, "x", "x" + ideographic, nbsp + "x"},
      {"next line", nel + "x" + nel, "x", "x" + nel, nel + "x"},
      {"zero width space kept", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"invalid bytes kept", " \x80 ", "\x80", "\x80 ", " \x80"},
      {"inner kept", "a" + nbsp + "b", "a" + nbsp + "b", "a" + nbsp + "b", "a" + nbsp + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.input), c.both) << c.name;
    EXPECT_EQ(trim_start(c.input), c.start) << c.name;
    EXPECT_EQ(trim_end(c.input), c.end) << c.name;
  }
}

// Runs of mixed ASCII and multi-byte white space separate pieces just as one space does, and
// leading or trailing runs produce no empty piece.
TEST(SplitWhiteSpace, SplitsOnRunsWithoutEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space(""), Pieces{});
  EXPECT_EQ(split_white_space(" \t "), Pieces{});
  EXPECT_EQ(split_white_space("one"), Pieces{"one"});
  EXPECT_EQ(split_white_space("  one  two\n\nthree "), (Pieces{"one", "two", "three"}));
  EXPECT_EQ(split_white_space("a\xE2\x80\x83" "b\xE3\x80\x80\xC2\xA0" "c"),
            (Pieces{"a", "b", "c"}));
  // Multi-byte letters stay inside their words: only white-space code points split.
  EXPECT_EQ(split_white_space("caf\xC3\xA9 na\xC3\xAFve"), (Pieces{"caf\xC3\xA9", "na\xC3\xAFve"}));
}

TEST(NextCodePoint, DecodesAndAdvances) {
  // One, two and four byte code points followed by the first two bytes of a three-byte sequence;
  // pos advances to 1, 3 and 7, and the truncated tail consumes both remaining bytes in one step.
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82";
  std::size_t pos = 0;
  EXPECT_EQ(next_code_point(text, pos), U'a');
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(next_code_point(text, pos), U'\u00E9');
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(next_code_point(text, pos), U'\U0001F600');
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(next_code_point(text, pos), U'\uFFFD');  // the truncated tail, as one subpart
  EXPECT_EQ(pos, text.size());
}

// Boundary values for each length: 0x7F/0x80 move from one byte to two, 0x7FF/0x800 to three,
// 0xFFFF/0x10000 to four. NUL encodes as a single zero byte rather than being dropped, and a
// surrogate or a value past 0x10FFFF is replaced.
TEST(AppendUtf8, EncodesEveryLengthAndReplacesNonScalars) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, kFffd},
      {0x110000, kFffd},
  };
  for (const auto& [code_point, expected] : cases) {
    std::string out;
    append_utf8(out, code_point);
    EXPECT_EQ(out, expected) << std::hex << static_cast<std::uint32_t>(code_point);
  }
}

TEST(AppendUtf8, RoundTripsThroughDecoding) {
  std::string all;
  // A step of 0x3F visits about 17,700 code points, covering every encoded length without walking
  // all of them; surrogates are skipped because append_utf8 replaces them, so they cannot
  // round-trip.
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += 0x3F) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    all.clear();
    append_utf8(all, cp);
    std::size_t pos = 0;
    ASSERT_EQ(next_code_point(all, pos), cp);
    ASSERT_EQ(pos, all.size());
    // decode_utf8_lossy returning the text unchanged confirms the encoding is well formed.
    ASSERT_EQ(decode_utf8_lossy(all), all);
  }
}

// Each code point is lowered on its own with its full mapping, so the output may be longer than
// the input, as the two-byte capital that becomes three bytes shows; invalid bytes become the
// replacement while the letters around them are still lowered.
TEST(ToLower, AppliesTheFullMappingPerCodePoint) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"LocalBusiness \"areaServed\"", "localbusiness \"areaserved\""},
      {"\xC3\x89" "COLE", "\xC3\xA9" "cole"},                     // É
      {"\xC4\xB0", "i\xCC\x87"},                                  // İ: two code points
      {"\xE2\x84\xAA", "k"},                                       // KELVIN SIGN
      {"\xE1\xBA\x9E", "\xC3\x9F"},                                // ẞ to ß
      {"\xC3\x9F", "\xC3\x9F"},                                    // ß has no lower form to change
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},  // no final-sigma context
      {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},  // Cyrillic
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                    // Deseret, outside the BMP
      {"\xE2\x85\xA0", "\xE2\x85\xB0"},                            // Roman numeral one
      {"\xE2\x92\xB6", "\xE2\x93\x90"},                            // circled A
      {"\xC7\x85", "\xC7\x86"},                                    // title-case Dž
      {"\xE6\x97\xA5\xE6\x9C\xAC 123", "\xE6\x97\xA5\xE6\x9C\xAC 123"},
      {"a\x80Z", "a" + kFffd + "z"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(to_lower(input), expected) << input;
  }
}

// Each code point is checked against its expected flag; underscore and hyphen are false, so this
// is not a word-character test, and the cases reach past the BMP in both directions.
TEST(IsAlphanumeric, FollowsAlphabeticAndNumericCategories) {
  const std::vector<std::pair<char32_t, bool>> cases = {
      {U'a', true},       {U'Z', true},       {U'0', true},       {U'9', true},
      {U'_', false},      {U' ', false},      {U'-', false},      {U'\u00E9', true},
      {U'\u00AA', true},  {U'\u00B2', true},  {U'\u00BD', true},  {U'\u0661', true},
      {U'\u2167', true},  {U'\u4E00', true},  {U'\u9FFF', true},  {U'\uAC00', true},
      {U'\u0345', true},  {U'\u00D7', false}, {U'\u2019', false}, {U'\u3000', false},
      {U'\U0001F600', false}, {U'\U00020000', true}, {U'\u0300', false}, {U'\U0010FFFF', false},
  };
  for (const auto& [code_point, expected] : cases) {
    EXPECT_EQ(is_alphanumeric(code_point), expected)
        << std::hex << static_cast<std::uint32_t>(code_point);
  }
}

}  // namespace
}  // namespace zelqor::text
