/*
 * Tests the reader combinators that turn JSON into C++ values. Scalar readers such as u32, f32,
 * boolean and string, plus list, optional, record with field and optional_field, and variants with
 * unit and with_content, compose into one description. read_text applies it to text, with
 * positions in errors, and read_json applies it to an nlohmann::json value without positions. A
 * record accepts an object keyed by field name or an array in declaration order; a variant accepts
 * a bare name or a single-key map. Error texts are compared word for word.
 */
#include "base/json_reader.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelqor::json {
namespace {

// Records shaped like the system's own: scalars, an optional, a nested record, a list of records
// and an enumeration.
enum class Colour { Red, Green };

// weight is a u8 so that 256 can test a narrow range check.
struct Tag {
  std::string name;
  std::uint8_t weight = 0;
};

// Fields follow the order kSample declares them, which sets the array form's element order.
struct Sample {
  std::uint32_t count = 0;
  float ratio = 0;
  std::string label;
  bool enabled = false;
  std::optional<std::uint32_t> limit;
  Colour colour = Colour::Red;
  std::vector<Tag> tags;
  std::int64_t offset = 0;
};

// Each unit maps a JSON name to an enumerator; the order of the calls sets the order of names
// listed in errors.
const auto kColour = variants<Colour>(unit("Red", Colour::Red), unit("Green", Colour::Green));

// The first argument is the name errors use, as in "expected struct Tag".
const auto kTag =
    record<Tag>("struct Tag", field("name", &Tag::name, string), field("weight", &Tag::weight, u8));

// Eight fields, so the array form needs exactly eight elements. limit is an optional_field, so the
// object form may leave it out, but in the array form it still takes a slot, written null.
const auto kSample = record<Sample>(
    "struct Sample", field("count", &Sample::count, u32), field("ratio", &Sample::ratio, f32),
    field("label", &Sample::label, string), field("enabled", &Sample::enabled, boolean),
    optional_field("limit", &Sample::limit, u32), field("colour", &Sample::colour, kColour),
    field("tags", &Sample::tags, list(kTag)), field("offset", &Sample::offset, i64));

// The second tag uses the array form inside the object form, so each nested record picks its form
// independently.
constexpr const char* kObjectText =
    R"({"count":3,"ratio":0.35,"label":"a","enabled":true,"limit":9,"colour":"Green",)"
    R"("tags":[{"name":"x","weight":255},["y",0]],"offset":-4})";

TEST(RecordReader, ReadsTheObjectForm) {
  auto sample = read_text(kObjectText, kSample);
  ASSERT_TRUE(sample.ok()) << sample.error().text();
  EXPECT_EQ(sample->count, 3u);
  // 0.35 is rounded to the nearest float, so it equals the literal 0.35F.
  EXPECT_EQ(sample->ratio, 0.35F);
  EXPECT_EQ(sample->label, "a");
  EXPECT_TRUE(sample->enabled);
  EXPECT_EQ(sample->limit, 9u);
  EXPECT_EQ(sample->colour, Colour::Green);
  ASSERT_EQ(sample->tags.size(), 2u);
  EXPECT_EQ(sample->tags[0].name, "x");
  EXPECT_EQ(sample->tags[0].weight, 255);
  EXPECT_EQ(sample->tags[1].name, "y");
  EXPECT_EQ(sample->offset, -4);
}

TEST(RecordReader, ReadsTheArrayForm) {
  // The integer 2 is accepted for the f32 ratio, and Red is given as a one-key map with a null
  // value.
  auto sample = read_text(R"([3, 2, "a", false, null, {"Red": null}, [], 7])", kSample);
  ASSERT_TRUE(sample.ok()) << sample.error().text();
  EXPECT_EQ(sample->count, 3u);
  EXPECT_EQ(sample->ratio, 2.0F);
  EXPECT_FALSE(sample->limit.has_value());
  EXPECT_EQ(sample->colour, Colour::Red);
  EXPECT_TRUE(sample->tags.empty());
  EXPECT_EQ(sample->offset, 7);
}

TEST(RecordReader, KeysInAnyOrderUnknownKeysSkippedOptionalMayBeMissing) {
  // "unknown" appears twice and holds nested data, yet both are skipped whole; repeating an
  // unknown key is not an error, unlike repeating a field.
  auto sample = read_text(
      R"({"offset":0,"unknown":{"deep":[1,{"x":null}]},"tags":[],"colour":"Red","enabled":false,)"
      R"("label":"","ratio":1,"count":0,"unknown":2})",
      kSample);
  ASSERT_TRUE(sample.ok()) << sample.error().text();
  EXPECT_FALSE(sample->limit.has_value());
  EXPECT_EQ(sample->ratio, 1.0F);
}

struct ErrorCase {
  std::string name;
  std::string text;
  std::string error;  // the whole text, position included
};

TEST(RecordReader, ErrorMessages) {
  // A bad value is reported at its last character (2.5 ends at column 12), and a duplicate at the
  // repeated key's closing quote. A missing field or a wrong array length is reported at the
  // container's closing bracket, once the whole container is read. The first missing field in
  // declaration order is named, so `label` is reported even though later fields are present. The
  // last case reports the syntax error rather than the fields missing after it.
  const std::vector<ErrorCase> cases = {
      {"missing field", R"({"count":1})", "missing field `ratio` at line 1 column 11"},
      {"first missing in declaration order", R"({"tags":[],"offset":1,"count":1,"ratio":1})",
       "missing field `label` at line 1 column 42"},
      {"duplicate field", R"({"count":1,"count":2})",
       "duplicate field `count` at line 1 column 18"},
      {"short array", R"([1, 2])",
       "invalid length 2, expected struct Sample with 8 elements at line 1 column 6"},
      {"long array", R"([1, 2, "a", true, null, "Red", [], 0, 9])",
       "invalid length 9, expected fewer elements in array at line 1 column 40"},
      {"nested short array", R"([1, 2, "a", true, null, "Red", [["x"]], 0])",
       "invalid length 1, expected struct Tag with 2 elements at line 1 column 37"},
      {"wrong record type", R"("text")",
       "invalid type: string, expected struct Sample at line 1 column 6"},
      {"null record", "null", "invalid type: null, expected struct Sample at line 1 column 4"},
      {"fraction for integer", R"({"count":2.5})",
       "invalid type: floating point, expected u32 at line 1 column 12"},
      {"whole fraction for integer", R"({"count":50.0})",
       "invalid type: floating point, expected u32 at line 1 column 13"},
      {"exponent for integer", R"({"count":1e2})",
       "invalid type: floating point, expected u32 at line 1 column 12"},
      {"negative unsigned", R"({"count":-1})",
       "invalid value: integer, expected u32 at line 1 column 11"},
      {"above u32", R"({"count":4294967296})",
       "invalid value: integer, expected u32 at line 1 column 19"},
      {"above u8", R"([1,1,"",true,null,"Red",[["x",256]],0])",
       "invalid value: integer, expected u8 at line 1 column 33"},
      {"above i64", R"([1,1,"",true,null,"Red",[],9223372036854775808])",
       "invalid value: integer, expected i64 at line 1 column 46"},
      {"string for float", R"({"ratio":"1"})",
       "invalid type: string, expected f32 at line 1 column 12"},
      {"number for string", R"({"label":1})",
       "invalid type: integer, expected a string at line 1 column 10"},
      {"string for boolean", R"({"enabled":"true"})",
       "invalid type: string, expected a boolean at line 1 column 17"},
      {"null for required", R"({"count":null})",
       "invalid type: null, expected u32 at line 1 column 13"},
      {"map for list", R"({"tags":{}})",
       "invalid type: map, expected a sequence at line 1 column 10"},
      {"trailing characters", R"({"count":1} x)", "trailing characters at line 1 column 13"},
      {"syntax before semantics", R"({"count":1,})",
       "unexpected '}'; expected string literal at line 1 column 12"},
  };
  for (const auto& c : cases) {
    auto sample = read_text(c.text, kSample);
    ASSERT_FALSE(sample.ok()) << c.name;
    EXPECT_EQ(sample.error().text(), c.error) << c.name;
  }
}

TEST(RecordReader, ObjectOnlyRefusesTheArrayForm) {
  // object_only derives a reader for the same record that refuses the array form, reporting it as
  // the wrong type, sequence.
  const auto object_only = kTag.object_only();
  EXPECT_TRUE(read_text(R"({"name":"x","weight":1})", object_only).ok());
  EXPECT_EQ(read_text(R"(["x",1])", object_only).error().message(),
            "invalid type: sequence, expected struct Tag");
}

TEST(RecordReader, LegacyKeyFillsAnAbsentField) {
  // with_legacy_key makes the field also accept "old_name", which is used only when "name" is
  // absent.
  const auto renamed =
      record<Tag>("struct Tag", field("name", &Tag::name, string).with_legacy_key("old_name"),
                  field("weight", &Tag::weight, u8));
  EXPECT_EQ(read_text(R"({"old_name":"a","weight":1})", renamed)->name, "a");
  // The current key wins, wherever it stands.
  EXPECT_EQ(read_text(R"({"name":"b","old_name":"a","weight":1})", renamed)->name, "b");
  EXPECT_EQ(read_text(R"({"old_name":"a","name":"b","weight":1})", renamed)->name, "b");
  // A legacy value of the wrong type fails like the field itself.
  EXPECT_EQ(read_text(R"({"old_name":1,"weight":1})", renamed).error().message(),
            "invalid type: integer, expected a string");
  // Without the reader's consent the old key is just unknown.
  EXPECT_EQ(read_text(R"({"old_name":"a","weight":1})", kTag).error().message(),
            "missing field `name`");
}

TEST(ScalarReaders, AcceptTheirWholeRangeAndNoMore) {
  EXPECT_EQ(*read_text("4294967295", u32), 4294967295u);
  EXPECT_EQ(*read_text("0", u32), 0u);
  // "-0" is an integer zero, so u32 takes it.
  EXPECT_EQ(*read_text("-0", u32), 0u);
  EXPECT_EQ(*read_text("18446744073709551615", u64), UINT64_MAX);
  // For each type, a value one past its maximum or minimum is refused; boolean takes only true and
  // false, not 1.
  EXPECT_FALSE(read_text("18446744073709551616", u64).ok());
  EXPECT_EQ(*read_text("65535", u16), 65535);
  EXPECT_FALSE(read_text("65536", u16).ok());
  EXPECT_EQ(*read_text("-9223372036854775808", i64), INT64_MIN);
  EXPECT_EQ(*read_text("9223372036854775807", i64), INT64_MAX);
  EXPECT_EQ(*read_text("-2147483648", i32), INT32_MIN);
  EXPECT_FALSE(read_text("-2147483649", i32).ok());
  EXPECT_FALSE(read_text("2147483648", i32).ok());
  EXPECT_EQ(*read_text("true", boolean), true);
  EXPECT_FALSE(read_text("1", boolean).ok());
  EXPECT_EQ(*read_text(R"("a\"b\u0000")", string), std::string("a\"b\0", 4));
}

TEST(ScalarReaders, FloatsRoundToTheNearestFloat) {
  EXPECT_EQ(*read_text("3", f32), 3.0F);
  EXPECT_EQ(*read_text("0.1", f32), 0.1F);
  EXPECT_EQ(*read_text("-2.5e-3", f32), -2.5e-3F);
  // 16777217 is 2^24+1, which f32 cannot hold, so it rounds to 16777216.
  EXPECT_EQ(*read_text("16777217", f32), 16777216.0F);
  // A decimal that rounds differently through a double: exactly halfway between two floats
  // plus a tiny amount beyond what a double keeps.
  EXPECT_EQ(*read_text("1.00000005960464477550", f32), std::nextafter(1.0F, 2.0F));
  // A value too large for f32 becomes infinity and one too small becomes zero, neither an error.
  EXPECT_TRUE(std::isinf(*read_text("1e39", f32)));
  EXPECT_EQ(*read_text("1e-50", f32), 0.0F);
  EXPECT_EQ(*read_text("0.1", f64), 0.1);
  EXPECT_EQ(*read_text("-7", f64), -7.0);
  // null is refused for floats rather than read as NaN or zero.
  EXPECT_EQ(read_text("null", f64).error().message(), "invalid type: null, expected f64");
}

TEST(ListAndOptionalReaders, ReadEachElement) {
  EXPECT_EQ(*read_text("[1,2,3]", list(u32)), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(*read_text("[]", list(string)), std::vector<std::string>{});
  // An element's error carries that element's position: column 6, the closing quote of "2".
  EXPECT_EQ(read_text("[1,\"2\"]", list(u32)).error().text(),
            "invalid type: string, expected u32 at line 1 column 6");
  EXPECT_EQ(*read_text("null", optional(u32)), std::nullopt);
  EXPECT_EQ(*read_text("5", optional(u32)), 5u);
  // optional inside list lets null elements through, each read as an empty optional.
  EXPECT_EQ(read_text("[null]", list(optional(u32)))->size(), 1u);
}

// An enumeration with data, in the shape of the audit mode.
struct Single {};
struct Crawl {
  std::uint32_t max_pages = 0;
};
struct Versus {
  std::vector<std::string> competitors;
  std::uint32_t max_pages_each = 0;
};
using Mode = std::variant<Single, Crawl, Versus>;

// Content records are named "struct variant Mode::..." so their errors read as a variant's
// payload.
const auto kCrawl =
    record<Crawl>("struct variant Mode::Crawl", field("max_pages", &Crawl::max_pages, u32));
const auto kVersus = record<Versus>("struct variant Mode::Versus",
                                    field("competitors", &Versus::competitors, list(string)),
                                    field("max_pages_each", &Versus::max_pages_each, u32));
// unit takes a ready value; with_content reads the map's value with the given record and stores
// the result in Mode.
const auto kMode = variants<Mode>(unit("Single", Mode{Single{}}), with_content("Crawl", kCrawl),
                                  with_content("Versus", kVersus));
// The same variants, but their content records refuse the array form, as needed by the read_json
// test.
const auto kModeObjectsOnly =
    variants<Mode>(unit("Single", Mode{Single{}}), with_content("Crawl", kCrawl.object_only()),
                   with_content("Versus", kVersus.object_only()));

TEST(VariantReader, ReadsEveryForm) {
  // A unit variant is accepted as a bare name or as a one-key map with null; a data variant needs
  // the map form, with content as an object or an array, and unknown keys inside object content
  // are skipped.
  EXPECT_TRUE(std::holds_alternative<Single>(*read_text(R"("Single")", kMode)));
  EXPECT_TRUE(std::holds_alternative<Single>(*read_text(R"({"Single":null})", kMode)));
  EXPECT_EQ(std::get<Crawl>(*read_text(R"({"Crawl":{"max_pages":50}})", kMode)).max_pages, 50u);
  EXPECT_EQ(std::get<Crawl>(*read_text(R"({"Crawl":[50]})", kMode)).max_pages, 50u);
  EXPECT_EQ(
      std::get<Crawl>(*read_text(R"({"Crawl":{"x":[1],"max_pages":4294967295}})", kMode)).max_pages,
      4294967295u);
  const auto versus = std::get<Versus>(*read_text(R"({"Versus":[["a","b"],3]})", kMode));
  EXPECT_EQ(versus.competitors, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(versus.max_pages_each, 3u);
  EXPECT_EQ(*read_text(R"({"Green":null})", kColour), Colour::Green);
}

TEST(VariantReader, ErrorMessages) {
  // A bare name for a data variant is a type error. A map must have exactly one key, which is
  // checked when the map closes (column 27 for two keys). A unit variant's map value must be null.
  // Expected names are listed in declaration order.
  const std::vector<ErrorCase> cases = {
      {"unknown name", R"("Fast")",
       "unknown variant `Fast`, expected one of `Single`, `Crawl`, `Versus` at line 1 column 6"},
      {"case matters", R"("single")",
       "unknown variant `single`, expected one of `Single`, `Crawl`, `Versus` at line 1 column 8"},
      {"unknown key", R"({"Fast":null})",
       "unknown variant `Fast`, expected one of `Single`, `Crawl`, `Versus` at line 1 column 7"},
      {"data variant by name", R"("Crawl")",
       "invalid type: unit variant, expected struct variant Mode::Crawl at line 1 column 7"},
      {"empty map", "{}", "invalid value: map, expected map with a single key at line 1 column 2"},
      {"two keys", R"({"Single":null,"Crawl":[1]})",
       "invalid value: map, expected map with a single key at line 1 column 27"},
      {"number", "5", "invalid type: integer, expected string or map at line 1 column 1"},
      {"array", "[]", "invalid type: sequence, expected string or map at line 1 column 2"},
      {"unit with data", R"({"Single":1})",
       "invalid type: integer, expected null at line 1 column 11"},
      {"content too long", R"({"Crawl":[1,2]})",
       "invalid length 2, expected fewer elements in array at line 1 column 14"},
      {"content too short", R"({"Crawl":[]})",
       "invalid length 0, expected struct variant Mode::Crawl with 1 element at line 1 column 11"},
      {"content missing field", R"({"Versus":{"competitors":[]}})",
       "missing field `max_pages_each` at line 1 column 28"},
      {"content duplicate field", R"({"Crawl":{"max_pages":1,"max_pages":2}})",
       "duplicate field `max_pages` at line 1 column 35"},
      {"content fraction", R"({"Crawl":{"max_pages":50.0}})",
       "invalid type: floating point, expected u32 at line 1 column 26"},
      {"content too large", R"({"Crawl":{"max_pages":4294967296}})",
       "invalid value: integer, expected u32 at line 1 column 32"},
  };
  for (const auto& c : cases) {
    auto mode = read_text(c.text, kMode);
    ASSERT_FALSE(mode.ok()) << c.name;
    EXPECT_EQ(mode.error().text(), c.error) << c.name;
  }
  // With two variants the names are joined with "or" instead of "one of".
  EXPECT_EQ(read_text(R"("Blue")", kColour).error().message(),
            "unknown variant `Blue`, expected `Red` or `Green`");
  EXPECT_EQ(read_text(R"({"Crawl":[50]})", kModeObjectsOnly).error().message(),
            "invalid type: sequence, expected struct variant Mode::Crawl");
}

TEST(VariantReader, ConvertsContentIntoAWrappingType) {
  struct Wrapped {
    Mode kind;
  };
  // The third argument to with_content converts the read record into the result type, so the
  // variant's type need not be the payload type.
  const auto wrapped = variants<Wrapped>(
      unit("Single", Wrapped{Single{}}),
      with_content("Crawl", kCrawl, [](Crawl crawl) { return Wrapped{crawl}; }));
  auto read = read_text(R"({"Crawl":{"max_pages":7}})", wrapped);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(std::get<Crawl>(read->kind).max_pages, 7u);
  EXPECT_TRUE(std::holds_alternative<Single>(read_text(R"("Single")", wrapped)->kind));
}

TEST(ReadJson, ReadsAnAlreadyParsedValueWithoutPositions) {
  // read_json works on a value that is already parsed, so its errors have no position and text()
  // is just the message.
  const auto arguments = nlohmann::json::parse(R"({"mode":{"Crawl":{"max_pages":5}},"runId":2.5})");
  EXPECT_EQ(std::get<Crawl>(*read_json(arguments["mode"], kModeObjectsOnly)).max_pages, 5u);
  auto run_id = read_json(arguments["runId"], i64);
  ASSERT_FALSE(run_id.ok());
  EXPECT_EQ(run_id.error().text(), "invalid type: floating point, expected i64");
  // A default-constructed nlohmann::json is null, which i64 refuses.
  EXPECT_EQ(read_json(nlohmann::json(), i64).error().text(), "invalid type: null, expected i64");
}

TEST(ReadText, MessagesNeverQuoteTheValue) {
  struct Session {
    std::string token;
    std::int64_t expires_at = 0;
  };
  // Each text puts the same digit run in a value that fails to read: a wrong type, a fraction, an
  // out-of-range number or the array form. The error text must not contain those digits.
  const auto session = record<Session>("struct Session", field("token", &Session::token, string),
                                       field("expires_at", &Session::expires_at, i64));
  for (const char* text :
       {R"({"token":12345678987654321})", R"({"token":"abc","expires_at":"12345678987654321"})",
        R"({"token":"abc","expires_at":12345678987654321.5})",
        R"({"token":"abc","expires_at":-12345678987654321987654321})", R"(["12345678987654321"])",
        R"("12345678987654321")"}) {
    auto read = read_text(text, session);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error().text().find("12345678987654321"), std::string::npos)
        << read.error().text();
  }
}

}  // namespace
}  // namespace zelqor::json
