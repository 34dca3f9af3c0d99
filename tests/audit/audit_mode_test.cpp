/*
 * Tests how an audit mode is written as JSON text and read back in two ways. audit_mode_json_text
 * writes the stored form. read_audit_mode_text parses that stored text and also accepts a wider
 * set of shapes. read_audit_mode_argument takes JSON that is already parsed and is stricter about
 * what it accepts. Refusal messages are compared word for word, so any change to a reader's
 * wording breaks these tables.
 */
#include "audit/audit_mode.hpp"

#include <gtest/gtest.h>

namespace zelqor::audit {
namespace {

// The written text has no spaces and fixed key order. Quotes inside a competitor name are escaped.
// The largest u32, 4294967295, is written in full, and an empty competitor list is written as [].
TEST(AuditModeWriter, WritesCompactTextInKeyOrder) {
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::SingleUrl{}}), "\"SingleUrl\"");
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::SiteCrawl{50}}),
            R"({"SiteCrawl":{"max_pages":50}})");
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::SiteCrawl{4'294'967'295U}}),
            R"({"SiteCrawl":{"max_pages":4294967295}})");
  EXPECT_EQ(audit_mode_json_text(
                AuditMode{AuditMode::Competitor{{"https://a.example/", "b \"c\""}, 10}}),
            R"({"Competitor":{"competitors":["https://a.example/","b \"c\""],"max_pages_each":10}})");
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::Competitor{{}, 0}}),
            R"({"Competitor":{"competitors":[],"max_pages_each":0}})");
}

const AuditMode kSingleUrl{AuditMode::SingleUrl{}};

// Builds the struct variant, so the tables below can name a crawl limit in one call.
AuditMode site_crawl(std::uint32_t max_pages) { return AuditMode{AuditMode::SiteCrawl{max_pages}}; }

// Each mode goes through the writer and then through both readers. The argument reader first gets
// the text parsed by nlohmann::json. Both results must equal the original mode, so all three
// functions have to agree.
TEST(AuditModeReaders, StoredTextRoundTrips) {
  const AuditMode modes[] = {kSingleUrl, site_crawl(50), site_crawl(4'294'967'295U),
                             AuditMode{AuditMode::Competitor{{"https://a.example/", "b"}, 7}}};
  for (const AuditMode& mode : modes) {
    const std::string text = audit_mode_json_text(mode);
    const auto read = read_audit_mode_text(text);
    ASSERT_TRUE(read.ok()) << text << ": " << read.error().text();
    EXPECT_EQ(*read, mode) << text;
    const auto argument = read_audit_mode_argument(nlohmann::json::parse(text));
    ASSERT_TRUE(argument.ok()) << text << ": " << argument.error().text();
    EXPECT_EQ(*argument, mode) << text;
  }
}

// The stored-text reader tolerates surrounding whitespace and SingleUrl given either as a string
// or as a key with null. It also takes a struct variant as a positional array, fields in any
// order, and unknown fields, even nested ones, which it ignores.
TEST(AuditModeReaders, StoredTextAcceptsEveryShapeTheReaderKnows) {
  const struct {
    const char* text;
    AuditMode mode;
  } cases[] = {
      {" \"SingleUrl\" ", kSingleUrl},
      {R"({"SingleUrl":null})", kSingleUrl},
      {"{ \"SiteCrawl\" :\n { \"max_pages\" : 50 } }", site_crawl(50)},
      {R"({"SiteCrawl":[50]})", site_crawl(50)},
      {R"({"SiteCrawl":{"depth":3,"max_pages":9,"extra":{"a":[1]}}})", site_crawl(9)},
      {R"({"Competitor":[["https://a.example/"],3]})",
       AuditMode{AuditMode::Competitor{{"https://a.example/"}, 3}}},
      {R"({"Competitor":{"max_pages_each":0,"competitors":[]}})",
       AuditMode{AuditMode::Competitor{{}, 0}}},
  };
  for (const auto& c : cases) {
    const auto read = read_audit_mode_text(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().text();
    EXPECT_EQ(*read, c.mode) << c.text;
  }
}

// A bare string is refused for a struct variant. An array must hold exactly as many elements as
// the variant has fields: 1 for SiteCrawl, 2 for Competitor. Duplicate or missing fields are
// refused. max_pages must be an integer from 0 to 4294967295, so 4294967296, -1 and 50.0 all fail.
// A top-level number, array, null or boolean fails with "expected value".
TEST(AuditModeReaders, StoredTextRefusals) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"("SiteCrawl")", "invalid type: unit variant, expected struct variant AuditMode::SiteCrawl"},
      {R"("Competitor")",
       "invalid type: unit variant, expected struct variant AuditMode::Competitor"},
      {R"("Fast")", "unknown variant `Fast`, expected one of `SingleUrl`, `SiteCrawl`, `Competitor`"},
      {R"({"SiteCrawl":[]})",
       "invalid length 0, expected struct variant AuditMode::SiteCrawl with 1 element"},
      {R"({"Competitor":[["a"]]})",
       "invalid length 1, expected struct variant AuditMode::Competitor with 2 elements"},
      {R"({"SiteCrawl":{}})", "missing field `max_pages`"},
      {R"({"SiteCrawl":{"max_pages":1,"max_pages":2}})", "duplicate field `max_pages`"},
      {R"({"Competitor":{"competitors":[]}})", "missing field `max_pages_each`"},
      {R"({"SiteCrawl":{"max_pages":4294967296}})", "invalid value: integer, expected u32"},
      {R"({"SiteCrawl":{"max_pages":-1}})", "invalid value: integer, expected u32"},
      {R"({"SiteCrawl":{"max_pages":50.0}})", "invalid type: floating point, expected u32"},
      {R"({"Competitor":{"competitors":[1],"max_pages_each":1}})",
       "invalid type: integer, expected a string"},
      {R"({"SingleUrl":1})", "invalid type: integer, expected null"},
      {"42", "expected value"},
      {"[]", "expected value"},
      {"null", "expected value"},
      {"true", "expected value"},
  };
  for (const auto& c : cases) {
    const auto read = read_audit_mode_text(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error().message(), c.message) << c.text;
  }

  // Two keys, trailing characters and an empty text are refused too, with the reader's wording.
  for (const char* text : {R"({"SingleUrl":null,"SiteCrawl":{"max_pages":1}})",
                           R"("SingleUrl" x)", "", "{}"}) {
    EXPECT_FALSE(read_audit_mode_text(text).ok()) << text;
  }
  // The wording is checked only for the trailing-characters case; the other three cases are only
  // required to fail.
  EXPECT_EQ(read_audit_mode_text(R"("SingleUrl" x)").error().message(), "trailing characters");
}

// Unlike the stored-text reader, this reader refuses the positional array form. A top-level
// integer or array gets "expected string or map" instead of "expected value". A map must have
// exactly one key, but extra fields inside a variant are still ignored.
TEST(AuditModeReaders, ArgumentAcceptsOnlyObjectContent) {
  const struct {
    const char* json;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {R"("SingleUrl")", nullptr},
      {R"({"SingleUrl":null})", nullptr},
      {R"({"SiteCrawl":{"max_pages":5,"other":true}})", nullptr},
      {R"({"SiteCrawl":[5]})",
       "invalid type: sequence, expected struct variant AuditMode::SiteCrawl"},
      {R"("SiteCrawl")", "invalid type: unit variant, expected struct variant AuditMode::SiteCrawl"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"SingleUrl":null,"SiteCrawl":{"max_pages":1}})",
       "invalid value: map, expected map with a single key"},
      {"42", "invalid type: integer, expected string or map"},
      {"[\"SingleUrl\"]", "invalid type: sequence, expected string or map"},
      {R"({"SiteCrawl":{"max_pages":4294967295}})", nullptr},
      {R"({"SiteCrawl":{"max_pages":4294967296}})", "invalid value: integer, expected u32"},
  };
  for (const auto& c : cases) {
    const auto read = read_audit_mode_argument(nlohmann::json::parse(c.json));
    if (c.message == nullptr) {
      EXPECT_TRUE(read.ok()) << c.json << ": " << read.error().text();
    } else {
      ASSERT_FALSE(read.ok()) << c.json;
      EXPECT_EQ(read.error().message(), c.message) << c.json;
    }
  }
}

}  // namespace
}  // namespace zelqor::audit
