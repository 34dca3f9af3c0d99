/*
 * Exercises the position-tracking JSON parser. parse_document builds a Document whose root() gives
 * ValueRef handles that report kind, scalars, keys, children in text order and the position where
 * each value ends, while check_syntax only validates. A failure carries a message and an optional
 * position, and error().text() joins them as "message at line L column C". Document::from_json
 * builds the same tree from an nlohmann::json value without positions. Both parsing and copying
 * refuse nesting deeper than kMaxDepth.
 */
#include "base/json_document.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelqor::json {

// Lets gtest print a TextPosition readably when a position comparison fails; it sits in the type's
// namespace so argument-dependent lookup finds it.
void PrintTo(const TextPosition& position, std::ostream* out) {
  *out << "line " << position.line << " column " << position.column;
}

namespace {

// Returns depth opening brackets followed by depth closing ones, e.g. depth 3 gives "[[[]]]", an
// array nested exactly depth levels.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParseDocument, ReadsEveryKindInOrder) {
  // One member of each kind, including the integer extremes 2^64-1 and -2^63, which must stay
  // integers instead of being rounded to floats; spaces around the object are allowed.
  auto document = parse_document(
      R"( {"n":null,"t":true,"f":false,"u":18446744073709551615,"i":-9223372036854775808,)"
      R"("x":2.5,"s":"caf\u00e9","a":[1,[2]],"o":{}} )");
  ASSERT_TRUE(document.ok()) << document.error().text();
  const ValueRef root = document->root();
  ASSERT_EQ(root.kind(), Kind::Object);
  ASSERT_EQ(root.size(), 9u);

  std::vector<std::string_view> keys;
  // children() yields members in text order, so the keys come out as written, not sorted.
  for (ValueRef member : root.children()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string_view>{"n", "t", "f", "u", "i", "x", "s", "a", "o"}));

  EXPECT_EQ(root.find("n")->kind(), Kind::Null);
  EXPECT_TRUE(root.find("t")->boolean());
  EXPECT_FALSE(root.find("f")->boolean());
  EXPECT_EQ(root.find("u")->unsigned_value(), 18446744073709551615u);
  // is_negative separates the two integers: "u" is read with unsigned_value and "i" with
  // signed_value.
  EXPECT_FALSE(root.find("u")->is_negative());
  EXPECT_TRUE(root.find("i")->is_negative());
  EXPECT_EQ(root.find("i")->signed_value(), INT64_MIN);
  EXPECT_EQ(root.find("x")->kind(), Kind::Float);
  EXPECT_EQ(root.find("x")->number(), 2.5);
  // number_text returns the literal exactly as it appeared, alongside the parsed double.
  EXPECT_EQ(root.find("x")->number_text(), "2.5");
  // Escapes are decoded, and string() returns the resulting UTF-8 bytes.
  EXPECT_EQ(root.find("s")->string(), "caf\xC3\xA9");
  // An absent key gives an empty optional, not an error.
  EXPECT_FALSE(root.find("missing").has_value());

  // The subtree of a nested array is skipped whole when walking siblings.
  const ValueRef array = *root.find("a");
  ASSERT_EQ(array.size(), 2u);
  auto element = array.children().begin();
  EXPECT_EQ((*element).unsigned_value(), 1u);
  ++element;
  EXPECT_EQ((*element).kind(), Kind::Array);
  EXPECT_EQ((*(*element).children().begin()).unsigned_value(), 2u);
  EXPECT_EQ(root.find("o")->size(), 0u);
}

TEST(ParseDocument, KeepsDuplicateKeysForTheReaderToJudge) {
  auto document = parse_document(R"({"a":1,"a":2})");
  ASSERT_TRUE(document.ok());
  EXPECT_EQ(document->root().size(), 2u);
  // Both members are kept (size 2), and find returns the first in text order.
  EXPECT_EQ(document->root().find("a")->unsigned_value(), 1u);
}

TEST(ParseDocument, NumbersWithFractionOrExponentAreFloats) {
  // A fraction or exponent makes a float even for a whole value, and 18446744073709551616 is one
  // past the u64 range, so it becomes a float too; "4294967296" stays an integer because integers
  // are not limited to 32 bits.
  for (const char* text : {"50.0", "1e2", "-0.5", "1E-3", "18446744073709551616"}) {
    auto document = parse_document(text);
    ASSERT_TRUE(document.ok()) << text;
    EXPECT_EQ(document->root().kind(), Kind::Float) << text;
  }
  for (const char* text : {"0", "-0", "4294967296", "-1"}) {
    auto document = parse_document(text);
    ASSERT_TRUE(document.ok()) << text;
    EXPECT_EQ(document->root().kind(), Kind::Integer) << text;
  }
}

struct SyntaxCase {
  std::string text;
  std::string message;
  TextPosition position;
};

TEST(ParseDocument, SyntaxErrorsNameTheProblemAndWhereReadingStopped) {
  const std::vector<SyntaxCase> cases = {
      {"", "expected value", {1, 0}},
      {"  \n ", "expected value", {2, 1}},
      {"{} x", "trailing characters", {1, 4}},
      {"{}\n\n  {}", "trailing characters", {3, 3}},
      {"1 2", "trailing characters", {1, 3}},
      {"[1,", "EOF while parsing a list", {1, 3}},
      {"{\"a\":1", "EOF while parsing an object", {1, 6}},
      {"{\"a\":", "EOF while parsing an object", {1, 5}},
      {"tru", "invalid literal", {1, 3}},
      {"[1,]", "unexpected ']'; expected '[', '{', or a literal", {1, 4}},
      {"{\"a\" 1}", "unexpected number literal; expected ':'", {1, 7}},
      {"1e999", "number out of range", {1, 5}},
      {"-", "invalid number; expected digit after '-'", {1, 1}},
      {"\xEF\xBB\xBF{}", "expected value", {1, 1}},
  };
  for (const auto& c : cases) {
    auto document = parse_document(c.text);
    ASSERT_FALSE(document.ok()) << c.text;
    EXPECT_EQ(document.error().message(), c.message) << c.text;
    EXPECT_EQ(document.error().position(), std::optional(c.position)) << c.text;
  }
}

// Each case breaks the text at the marker itself; the error text must not contain the marker, so
// messages describe the problem without echoing input.
TEST(ParseDocument, MessagesNeverQuoteTheInput) {
  const std::vector<std::string> secrets = {
      R"({"token":"s3cr3t-value)",                 // unterminated string
      "{\"token\":\"s3cr3t-value\x01\"}",          // control character in a string
      R"({"token":"s3cr3t-value"} s3cr3t-value)",  // trailing text
      R"({"token":s3cr3t-value})",                 // bare word
      "{\"token\":\"s3cr3t-value\xFF\"}",          // invalid UTF-8
      R"({"token":"\us3cr3t-value"})",             // bad escape
  };
  for (const auto& text : secrets) {
    auto document = parse_document(text);
    ASSERT_FALSE(document.ok()) << text;
    EXPECT_EQ(document.error().text().find("s3cr3t"), std::string::npos) << document.error().text();
  }
}

TEST(ParseDocument, BoundsTheNestingDepth) {
  EXPECT_TRUE(parse_document(nested_arrays(kMaxDepth)).ok());
  EXPECT_TRUE(check_syntax(nested_arrays(kMaxDepth)).ok());

  // The expected text fixes column 128, so a change to kMaxDepth needs this string updated.
  auto too_deep = parse_document(nested_arrays(kMaxDepth + 1));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().text(), "recursion limit exceeded at line 1 column 128");

  std::string objects;
  // Objects nest too: i <= kMaxDepth appends kMaxDepth+1 unclosed openings, and the depth error is
  // reported before the missing ends would be.
  for (std::size_t i = 0; i <= kMaxDepth; ++i) objects += "{\"a\":";
  EXPECT_EQ(check_syntax(objects).error().message(), "recursion limit exceeded");

  // A hostile depth far beyond the limit is refused as cheaply, without deep recursion.
  EXPECT_FALSE(check_syntax(std::string(1'000'000, '[')).ok());
}

TEST(CheckSyntax, AcceptsWhatParseDocumentAccepts) {
  // Duplicate keys and a bare string or number at top level pass; single quotes, NaN, leading
  // zeros, comments and more than one top-level value fail.
  for (const char* text : {"{}", " [1, 2.5, \"x\", null] ", R"({"a":1,"a":2})", "\"\"", "0"}) {
    EXPECT_TRUE(check_syntax(text).ok()) << text;
  }
  for (const char* text : {"", "{", "[1] [2]", "{'a':1}", "NaN", "01", "// c\n{}"}) {
    EXPECT_FALSE(check_syntax(text).ok()) << text;
  }
}

TEST(ValuePositions, PointAtTheEndOfEachValueAndKey) {
  auto document = parse_document("{\n  \"count\": 12,\n  \"name\": \"x\"\n}");
  ASSERT_TRUE(document.ok());
  const ValueRef root = document->root();
  EXPECT_EQ(root.position(), (TextPosition{4, 1}));
  EXPECT_EQ(root.find("count")->position(), (TextPosition{2, 13}));
  EXPECT_EQ(root.find("count")->key_position(), (TextPosition{2, 9}));
  EXPECT_EQ(root.find("name")->position(), (TextPosition{3, 13}));

  auto number_last = parse_document("[7]");
  // A number ends at its last digit whether ']' or the end of text follows, so both sit at column
  // 2.
  EXPECT_EQ((*number_last->root().children().begin()).position(), (TextPosition{1, 2}));
  auto number_alone = parse_document("42");
  EXPECT_EQ(number_alone->root().position(), (TextPosition{1, 2}));
}

TEST(DocumentFromJson, CopiesAParsedValueWithoutPositions) {
  const auto value = nlohmann::json::parse(R"({"b":[1,-2,2.5],"a":{"c":"x"},"d":null,"e":true})");
  auto document = Document::from_json(value);
  ASSERT_TRUE(document.ok());
  const ValueRef root = document->root();
  EXPECT_EQ(root.size(), 4u);
  // A copied value carries no position, so position() is empty.
  EXPECT_FALSE(root.position().has_value());
  const ValueRef list = *root.find("b");
  ASSERT_EQ(list.size(), 3u);
  auto it = list.children().begin();
  // -2 is copied as a negative integer and 2.5 as a float, the same kinds parsing would give.
  EXPECT_EQ((*it++).unsigned_value(), 1u);
  EXPECT_EQ((*it).signed_value(), -2);
  EXPECT_TRUE((*it++).is_negative());
  EXPECT_EQ((*it).number(), 2.5);
  EXPECT_EQ(root.find("a")->find("c")->string(), "x");
  EXPECT_EQ(root.find("d")->kind(), Kind::Null);
  EXPECT_TRUE(root.find("e")->boolean());

  nlohmann::json deep = nlohmann::json::array();
  // The loop wraps an empty array kMaxDepth times, giving kMaxDepth+1 levels, one past the limit,
  // so the copy fails with the same message as parsing.
  for (std::size_t i = 0; i < kMaxDepth; ++i) deep = nlohmann::json::array({deep});
  EXPECT_EQ(Document::from_json(deep).error().message(), "recursion limit exceeded");
}

}  // namespace
}  // namespace zelqor::json
