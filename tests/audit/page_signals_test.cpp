/*
 * Checks the page signals that the scores and rules read from a parsed page: question headings and
 * their count, body word counting over Unicode white space, and the lower-cased JSON-LD text.
 * Further tests cover the entity flags read from that text, JSON-LD validity and nesting depth,
 * indexability from status and robots directives, client-render risk, and link de-duplication.
 * Each test feeds these free functions a hand-built crawler::ParsedPage or a plain string. The
 * expected values fix the edge cases: trimming, case, exact key matching and numeric thresholds.
 */
#include "audit/page_signals.hpp"

#include <string>

#include <gtest/gtest.h>

#include "audit/json_ld_validity.hpp"
#include "audit/page_fixtures.hpp"
#include "base/text.hpp"

namespace zelqor::audit {
namespace {

using testing::url_of;

// A heading is a question when it ends in "?" after trimming, or when its first whole word is a
// listed question word followed by more text. "Howto" and a bare "Is" therefore fail, and "Whom"
// is not in the list.
TEST(QuestionHeading, ReadsQuestionMarksAndQuestionWords) {
  const struct {
    const char* heading;
    bool question;
  } cases[] = {
      {"  How do I apply?  ", true},
      {"HOW TO APPLY", true},
      {"Howto guide", false},
      {"Pricing", false},
      {"", false},
      {" \t ", false},
      {"Why?", true},
      {"What?", true},
      {"Is", false},
      {"Is it open", true},
      {"should I book", true},
      {"Opening hours?\u00a0", true},   // trailing no-break space is trimmed
      {"\u2003where to park", true},    // leading em space is trimmed
      {"Whom to ask", false},
      {"ARE WE THERE YET", true},
      {"ΠΟΤΕ;", false},
  };
  // The heading is printed in quotes, so leading and trailing white space stays visible when a
  // case fails.
  for (const auto& c : cases) {
    EXPECT_EQ(question_heading(c.heading), c.question) << '"' << c.heading << '"';
  }
}

// The H1 question is ignored. The count is 3: one question among the H2s and both H3s, one by its
// question word and one by its mark.
TEST(QuestionCount, CountsH2ThenH3AndIgnoresH1) {
  crawler::ParsedPage page;
  page.h1 = {"What is it?"};
  page.h2 = {"What is it?", "Pricing"};
  page.h3 = {"How does it work", "Where?"};
  EXPECT_EQ(question_count(page), 3U);
}

// Words are separated by any Unicode white-space code point, including U+0085, the no-break space
// and the ideographic space. U+200B and accented letters do not separate words.
TEST(BodyWordCount, SplitsOnEveryUnicodeWhiteSpaceCharacter) {
  const struct {
    const char* body;
    std::size_t words;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"one", 1},
      {"  one  two\tthree\nfour ", 4},
      {"a\u0085b\u00a0c\u1680d\u2000e\u200af\u2028g\u2029h\u202fi\u205fj\u3000k", 11},
      {"a\u000bb\u000cc\rd", 4},
      {"zero\u200bwidth", 1},  // U+200B is not white space
      {"caf\u00e9 cr\u00e8me", 2},
  };
  for (const auto& c : cases) {
    crawler::ParsedPage page;
    page.body_text = c.body;
    EXPECT_EQ(body_word_count(page), c.words) << c.body;
  }
}

TEST(BodyWordCount, AgreesWithTheSharedWhiteSpaceSplitOnLongMixedText) {
  // Long enough to span many counting blocks, with multi-byte characters and white space at
  // every offset relative to the block boundaries.
  std::string ascii_words;
  // Repeated short words add up to more than 300 bytes, so a single piece spans whole counting
  // blocks.
  while (ascii_words.size() < 300) {
    ascii_words += "ab cd\tef ";
  }
  const std::string long_word(301, 'a');
  const std::string_view pieces[] = {"word",    " ",       "caf\u00e9", "\u00a0", "\u3000",
                                     "x",       "\t\n",    "\u2029",    "\u00e9t\u00e9", "\u200b",
                                     "  ",      long_word, ascii_words};
  std::string body;
  for (std::size_t i = 0; body.size() < 20000; ++i) {
    // The index mix (i * 7 + i / 3) varies which piece follows which, so multi-byte characters and
    // white space fall at many different offsets.
    body += pieces[(i * 7 + i / 3) % std::size(pieces)];
    crawler::ParsedPage page;
    page.body_text = body;
    // The count is checked after every appended piece and compared with text::split_white_space.
    // ASSERT stops at the first disagreement and reports the body length there.
    ASSERT_EQ(body_word_count(page), text::split_white_space(body).size()) << body.size();
  }
}

// Blocks are joined with one line feed between them, with none at the end, so two empty blocks
// give exactly "\n" and no blocks give "".
TEST(JsonLdText, JoinsBlocksWithLineFeedsAndLowerCasesFully) {
  crawler::ParsedPage page;
  EXPECT_EQ(json_ld_text(page), "");

  page.json_ld = {R"({"@type":"LocalBusiness"})", R"({"sameAs":["X"]})"};
  EXPECT_EQ(json_ld_text(page), "{\"@type\":\"localbusiness\"}\n{\"sameas\":[\"x\"]}");

  // Full Unicode mapping, code point by code point: Greek capitals and the dotted capital I.
  page.json_ld = {"ΟΔΟΣ \u0130"};
  // Each code point is lower-cased on its own: the last capital sigma becomes the ordinary σ, not
  // the final form, and İ becomes i followed by U+0307.
  EXPECT_EQ(json_ld_text(page), "\u03bf\u03b4\u03bf\u03c3 i\u0307");

  page.json_ld = {"", ""};
  EXPECT_EQ(json_ld_text(page), "\n");
}

// Each flag is a substring test for a quoted key in the lower-cased text. Key case therefore does
// not matter, and "serviceArea" also sets area_served.
TEST(EntitySignals, AreContainsTestsOnTheLowerCasedText) {
  crawler::ParsedPage page;
  EXPECT_EQ(entity_signals(json_ld_text(page)), EntitySignals{});

  page.json_ld = {R"({"@type":"LocalBusiness"})", R"({"sameAs":["https://x.example/"]})"};
  EXPECT_EQ(entity_signals(json_ld_text(page)),
            (EntitySignals{.local_business = true, .same_as = true}));

  page.json_ld = {R"({"Address":1,"TELEPHONE":2,"serviceArea":3,"Geo":4})"};
  EXPECT_EQ(entity_signals(json_ld_text(page)),
            (EntitySignals{.address = true, .telephone = true, .area_served = true, .geo = true}));

  // Keys are matched with their quotes: a value or a longer key does not count.
  page.json_ld = {R"({"geography":"address line","telephoneNumber":1,"areaServedBy":2})"};
  EXPECT_EQ(entity_signals(json_ld_text(page)), EntitySignals{});
}

// Only JSON's own space, tab, line feed and carriage return may surround the single document.
// Trailing commas, comments, numbers out of range and raw control characters inside strings are
// all rejected.
TEST(ValidJsonLdBlocks, EachBlockMustBeExactlyOneJsonDocument) {
  const struct {
    std::string block;
    bool valid;
  } cases[] = {
      {"{} \n\t", true},
      {" [1, \"two\", null] ", true},
      {"\"text\"", true},
      {"42", true},
      {"{}{}", false},
      {"{} x", false},
      {"", false},
      {"   ", false},
      {"{\"a\":1,}", false},
      {"// comment\n{}", false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not white space
      {"\u00a0{}", false},        // nor is a no-break space
      {"1e400", false},           // out of the number range
      {"{\"a\":\"\x01\"}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_single_json_document(c.block), c.valid) << c.block;
  }

  crawler::ParsedPage page;
  // Of these four blocks only "{}" and "[]" parse, so the count is 2.
  page.json_ld = {"{}", "{", "[]", ""};
  EXPECT_EQ(valid_json_ld_blocks(page), 2U);
}

// The depth limit is 127 levels, counting arrays and objects alike.
TEST(ValidJsonLdBlocks, NestingOf127ParsesAnd128DoesNot) {
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_TRUE(is_single_json_document(nested(127, '[', ']')));
  EXPECT_FALSE(is_single_json_document(nested(128, '[', ']')));

  std::string objects;
  for (int i = 0; i < 126; ++i) {
    objects += "{\"a\":";
  }
  // The 126 opened "{\"a\":" levels plus the innermost "{}" make 127 objects. Wrapping them in one
  // array reaches 128 and fails.
  objects += "{}" + std::string(126, '}');  // 127 objects deep
  EXPECT_TRUE(is_single_json_document(objects));
  EXPECT_FALSE(is_single_json_document("[" + objects + "]"));

  // Hostile depth is refused without exhausting the stack.
  EXPECT_FALSE(is_single_json_document(nested(1'000'000, '[', ']')));
  // Unclosed input of the same depth is refused as well as balanced input.
  EXPECT_FALSE(is_single_json_document(std::string(1'000'000, '[')));
}

// A status of 400 or more blocks indexing; 399 does not. A noindex token blocks from either the
// meta tag or the header, in any case and with a crawler-name prefix. Other tokens, including
// "none", leave the page indexable.
TEST(IsIndexable, ErrorStatusAndNoindexDirectivesBlock) {
  const struct {
    const char* name;
    std::uint16_t status;
    std::optional<std::string> meta_robots;
    std::optional<std::string> header;
    bool indexable;
  } cases[] = {
      {"404 without directives", 404, std::nullopt, std::nullopt, false},
      {"399", 399, std::nullopt, std::nullopt, true},
      {"meta NOINDEX,FOLLOW", 200, "NOINDEX,FOLLOW", std::nullopt, false},
      {"header noarchive", 200, std::nullopt, "noarchive", true},
      {"meta index", 200, "index", std::nullopt, true},
      {"header naming a crawler", 200, std::nullopt, "otherbot: noindex", false},
      {"none is not interpreted", 200, "none", std::nullopt, true},
  };
  for (const auto& c : cases) {
    crawler::ParsedPage page;
    page.meta_robots = c.meta_robots;
    // The header is passed as an optional string_view that refers to the case's string, which
    // outlives the call.
    const std::optional<std::string_view> header = c.header;
    EXPECT_EQ(is_indexable(page, header, c.status), c.indexable) << c.name;
  }
}

// The rows show that the risk needs a mount point, at least 3 scripts and fewer than 80 words. Ten
// scripts without a mount point are not enough.
TEST(ClientRenderRisk, NeedsMountPointScriptsAndFewWords) {
  const struct {
    bool app_root;
    std::uint32_t scripts;
    std::size_t words;
    bool risk;
  } cases[] = {
      {true, 3, 79, true},
      {true, 3, 80, false},
      {true, 2, 0, false},
      {false, 10, 0, false},
      {true, 12, 0, true},
  };
  for (const auto& c : cases) {
    crawler::ParsedPage page;
    page.has_app_root = c.app_root;
    page.script_count = c.scripts;
    page.body_text = testing::words(c.words);
    EXPECT_EQ(client_render_risk(page), c.risk)
        << c.app_root << ' ' << c.scripts << ' ' << c.words;
  }
}

// Links are compared by their text, so the two identical URLs collapse to one, while the one
// without a trailing slash stays distinct.
TEST(UniqueLinkSet, CountsEqualTextsOnce) {
  const std::vector<url::Url> links = {url_of("https://a.example/docs/"),
                                       url_of("https://a.example/docs/"),
                                       url_of("https://a.example/docs")};
  const auto unique = unique_link_set(links);
  EXPECT_EQ(unique.size(), 2U);
  EXPECT_TRUE(unique.contains("https://a.example/docs"));
  EXPECT_TRUE(unique_link_set({}).empty());
}

}  // namespace
}  // namespace zelqor::audit
