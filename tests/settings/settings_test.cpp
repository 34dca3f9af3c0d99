/*
 * Tests the settings record's text forms. settings_json writes a fixed key order and the shortest
 * float text. read_settings reads a JSON argument in which each group, and the whole record, may
 * be an object or a positional array, and enums may be strings or single-key maps.
 * read_settings_argument additionally refuses floats that a 32-bit float cannot hold finitely.
 * parse_settings reads stored text, accepts legacy geo_ weight keys, and reports failures as
 * Database errors with a line and column.
 */
#include "settings/settings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelqor::settings {
namespace {

// Whole-number floats are written with ".0", and thread_override is written as null when unset.
constexpr const char* kDefaultText =
    R"({"crawl":{"max_pages":1000,"rate_limit_rps":2.0,"user_agent":"zelqor/0.1",)"
    R"("respect_robots_txt":true},"scoring":{"seo_technical":0.4,"seo_on_page":0.35,)"
    R"("seo_content":0.25,"local_nap":0.4,)"
    R"("local_schema":0.3,"local_relevance":0.3,"aeo_schema":0.35,"aeo_answer_patterns":0.4,)"
    R"("aeo_entity_coverage":0.25},)"
    R"("performance":{"governor_mode":"Polite","thread_override":null},)"
    R"("export":{"include_branding":false,"default_format":"Html"}})";

// The default record as the page would send it, to be varied one group at a time.
nlohmann::json default_argument() {
  return nlohmann::json::parse(kDefaultText);
}

Settings custom_settings() {
  Settings settings;
  // The fields are in declaration order: max_pages, rate, agent, robots flag. The agent mixes a
  // quote, non-ASCII UTF-8 bytes and a newline so that escaping is exercised.
  settings.crawl = {25, 0.5F, "agent \"quoted\" \xC3\xA9\n", false};
  settings.scoring.seo_technical = -1.0F;
  settings.scoring.local_nap = 3.0F;
  // A very large float and one near the smallest normal float test the extremes of shortest-text
  // output.
  settings.scoring.aeo_schema = 1e20F;
  settings.scoring.aeo_entity_coverage = 1.1754944e-38F;
  settings.performance = {GovernorMode::Background, 12};
  settings.export_settings = {true, ExportFormat::Pdf};
  return settings;
}

TEST(SettingsJson, DefaultRecordHasTheExactText) {
  EXPECT_EQ(settings_json(Settings{}), kDefaultText);
}

TEST(SettingsJson, WritesFloatsAsShortestTextAndReadsBackEqual) {
  const Settings settings = custom_settings();
  const std::string text = settings_json(settings);
  EXPECT_NE(text.find(R"("rate_limit_rps":0.5,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("seo_technical":-1.0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("local_nap":3.0,)"), std::string::npos) << text;
  // Large values come out in exponent form without a ".0".
  EXPECT_NE(text.find(R"("aeo_schema":1e20,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("thread_override":12})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("user_agent":"agent \"quoted\" )"
                      "\xC3\xA9"
                      R"(\n")"),
            std::string::npos)
      << text;

  auto read_back = parse_settings(text);
  ASSERT_TRUE(read_back.ok()) << read_back.error().display_text();
  EXPECT_EQ(*read_back, settings);
  // Reading the text back must give an equal record, and writing that record again must give the
  // same text.
  EXPECT_EQ(settings_json(*read_back), text);
}

TEST(ReadSettings, NormalisesSpacingKeyOrderAndUnknownKeys) {
  // Crawl and scoring are positional arrays here, and the enums use the map form. Unknown keys at
  // any level are ignored, and the integer 3 in the crawl array is accepted as the rate.
  const auto argument = nlohmann::json::parse(R"({
      "export": {"default_format": {"Pdf": null}, "include_branding": true, "extra": 1},
      "performance": {"governor_mode": {"Performance": null}},
      "scoring": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9],
      "crawl": [1, 3, "", true],
      "unknown": {"nested": [1, 2, 3]}
  })");
  auto settings = read_settings(argument);
  ASSERT_TRUE(settings.ok()) << settings.error().text();
  EXPECT_EQ(settings->crawl.rate_limit_rps, 3.0F);
  EXPECT_EQ(settings->crawl.user_agent, "");
  EXPECT_EQ(settings->performance.governor_mode, GovernorMode::Performance);
  EXPECT_FALSE(settings->performance.thread_override.has_value());
  EXPECT_EQ(settings->export_settings.default_format, ExportFormat::Pdf);
  EXPECT_EQ(
      settings_json(*settings),
      R"({"crawl":{"max_pages":1,"rate_limit_rps":3.0,"user_agent":"","respect_robots_txt":true},)"
      R"("scoring":{"seo_technical":0.1,"seo_on_page":0.2,"seo_content":0.3,"local_nap":0.4,)"
      R"("local_schema":0.5,"local_relevance":0.6,"aeo_schema":0.7,"aeo_answer_patterns":0.8,)"
      R"("aeo_entity_coverage":0.9},)"
      R"("performance":{"governor_mode":"Performance","thread_override":null},)"
      R"("export":{"include_branding":true,"default_format":"Pdf"}})");
}

// The whole record may itself be a four-element array, one element per group.
TEST(ReadSettings, ArrayFormOfTheWholeRecord) {
  auto settings = read_settings(nlohmann::json::parse(
      R"([[5, 1.5, "ua", false], [0,0,0,0,0,0,0,0,0], ["Background", 4], [false, "Html"]])"));
  ASSERT_TRUE(settings.ok()) << settings.error().text();
  EXPECT_EQ(settings->crawl.max_pages, 5u);
  EXPECT_EQ(settings->performance.thread_override, 4u);
}

struct Variation {
  std::string name;
  // This pointer can name a group as well as a leaf, so a case can replace a whole group.
  nlohmann::json::json_pointer path;  // the member replaced in the default argument
  nlohmann::json value;
  std::string error;  // empty when the variation is accepted
};

TEST(ReadSettings, ValueRules) {
  using Pointer = nlohmann::json::json_pointer;
  // Notable cases: 4294967295 is the largest accepted u32, and one more is refused. Integers are
  // accepted as f32, and negative weights are allowed. thread_override may be left out of the
  // object form, but the array form needs both elements.
  const std::vector<Variation> cases = {
      {"largest max_pages", Pointer("/crawl/max_pages"), 4294967295u, ""},
      {"max_pages above u32", Pointer("/crawl/max_pages"), 4294967296u,
       "invalid value: integer, expected u32"},
      {"fractional max_pages", Pointer("/crawl/max_pages"), 2.5,
       "invalid type: floating point, expected u32"},
      {"negative max_pages", Pointer("/crawl/max_pages"), -1,
       "invalid value: integer, expected u32"},
      {"integer rate", Pointer("/crawl/rate_limit_rps"), 3, ""},
      {"text rate", Pointer("/crawl/rate_limit_rps"), "3", "invalid type: string, expected f32"},
      {"numeric agent", Pointer("/crawl/user_agent"), 5,
       "invalid type: integer, expected a string"},
      {"numeric robots flag", Pointer("/crawl/respect_robots_txt"), 1,
       "invalid type: integer, expected a boolean"},
      {"negative weight", Pointer("/scoring/seo_content"), -4.5, ""},
      {"mode as single-key map",
       Pointer("/performance/governor_mode"),
       {{"Performance", nullptr}},
       ""},
      {"mode in lower case", Pointer("/performance/governor_mode"), "performance",
       "unknown variant `performance`, expected one of `Polite`, `Performance`, `Background`"},
      {"mode map with data",
       Pointer("/performance/governor_mode"),
       {{"Polite", 1}},
       "invalid type: integer, expected null"},
      {"mode map with two keys",
       Pointer("/performance/governor_mode"),
       {{"Polite", nullptr}, {"Background", nullptr}},
       "invalid value: map, expected map with a single key"},
      {"mode empty map", Pointer("/performance/governor_mode"), nlohmann::json::object(),
       "invalid value: map, expected map with a single key"},
      {"mode as number", Pointer("/performance/governor_mode"), 0,
       "invalid type: integer, expected string or map"},
      {"unknown format", Pointer("/export/default_format"), "Docx",
       "unknown variant `Docx`, expected `Html` or `Pdf`"},
      {"thread override", Pointer("/performance/thread_override"), 8, ""},
      {"negative thread override", Pointer("/performance/thread_override"), -8,
       "invalid value: integer, expected u32"},
      {"performance without thread_override",
       Pointer("/performance"),
       {{"governor_mode", "Polite"}},
       ""},
      {"performance array of one element",
       Pointer("/performance"),
       {"Polite"},
       "invalid length 1, expected struct PerformanceSettings with 2 elements"},
      {"performance array needs the override", Pointer("/performance"), {"Polite", nullptr}, ""},
      {"crawl array too long",
       Pointer("/crawl"),
       {1, 2.0, "a", true, 5},
       "invalid length 5, expected fewer elements in array"},
      {"scoring array too short",
       Pointer("/scoring"),
       {1, 2, 3},
       "invalid length 3, expected struct ScoringWeights with 9 elements"},
      {"export as text", Pointer("/export"), "Html",
       "invalid type: string, expected struct ExportSettings"},
      {"crawl missing max_pages",
       Pointer("/crawl"),
       {{"rate_limit_rps", 1}, {"user_agent", "a"}, {"respect_robots_txt", true}},
       "missing field `max_pages`"},
  };
  // Each case starts from a fresh default argument, so exactly one member differs.
  for (const auto& c : cases) {
    nlohmann::json argument = default_argument();
    argument[c.path] = c.value;
    auto settings = read_settings(argument);
    if (c.error.empty()) {
      EXPECT_TRUE(settings.ok()) << c.name << ": " << settings.error().text();
    } else {
      ASSERT_FALSE(settings.ok()) << c.name;
      EXPECT_EQ(settings.error().text(), c.error) << c.name;
    }
  }
}

// Elements are read in order before the length is checked. That is why [{}, {}, {}] reports the
// first missing field instead of the short length.
TEST(ReadSettings, RecordShapeErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("settings")", "invalid type: string, expected struct Settings"},
      {"null", "invalid type: null, expected struct Settings"},
      {R"([{}, {}, {}])", "missing field `max_pages`"},
      {R"([[1,1,"",true],[1,1,1,1,1,1,1,1,1],["Polite",null]])",
       "invalid length 3, expected struct Settings with 4 elements"},
      {R"([[1,1,"",true],[1,1,1,1,1,1,1,1,1],["Polite",null],[true,"Pdf"],1])",
       "invalid length 5, expected fewer elements in array"},
      {R"({"crawl":[1,1,"",true]})", "missing field `scoring`"},
  };
  for (const auto& [text, error] : cases) {
    auto settings = read_settings(nlohmann::json::parse(text));
    ASSERT_FALSE(settings.ok()) << text;
    EXPECT_EQ(settings.error().text(), error) << text;
  }
}

// The bounds ±1e39 lie beyond a 32-bit float's range, and the error names the dotted path of the
// offending field.
TEST(ReadSettingsArgument, RefusesWeightsAndRatesThatAreNotFiniteFloats) {
  EXPECT_TRUE(read_settings_argument(default_argument()).ok());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/crawl/rate_limit_rps", "crawl.rate_limit_rps"},
      {"/scoring/seo_technical", "scoring.seo_technical"},
      {"/scoring/local_relevance", "scoring.local_relevance"},
      {"/scoring/aeo_entity_coverage", "scoring.aeo_entity_coverage"},
  };
  for (const auto& [pointer, path] : cases) {
    for (double value : {1e39, -1e39}) {
      nlohmann::json argument = default_argument();
      argument[nlohmann::json::json_pointer(pointer)] = value;
      auto settings = read_settings_argument(argument);
      ASSERT_FALSE(settings.ok()) << pointer;
      EXPECT_EQ(settings.error().text(),
                "invalid value: floating point, expected a finite f32 for `" + path + "`");
    }
  }
  // The largest float is finite and kept.
  nlohmann::json argument = default_argument();
  // This is the largest finite 32-bit float, the boundary that must still be accepted.
  argument["crawl"]["rate_limit_rps"] = 3.4028234663852886e38;
  EXPECT_TRUE(read_settings_argument(argument).ok());
}

// stored_with builds a stored record whose scoring object is supplied by the caller, with the
// other groups in array form.
TEST(ParseSettings, ReadsLegacyLocalWeightsOfStoredRecords) {
  auto stored_with = [](const std::string& scoring) {
    return R"({"crawl":[1000,2.0,"zelqor/0.1",true],"scoring":{)" + scoring +
           R"(},"performance":["Polite",null],"export":[false,"Html"]})";
  };
  const std::string common = R"("seo_technical":1,"seo_on_page":1,"seo_content":1,"aeo_schema":1,)"
                             R"("aeo_answer_patterns":1,"aeo_entity_coverage":1,)";

  auto legacy =
      parse_settings(stored_with(common + R"("geo_nap":0.5,"geo_schema":0.2,"geo_relevance":0.1)"));
  ASSERT_TRUE(legacy.ok()) << legacy.error().display_text();
  EXPECT_EQ(legacy->scoring.local_nap, 0.5F);
  EXPECT_EQ(legacy->scoring.local_schema, 0.2F);
  EXPECT_EQ(legacy->scoring.local_relevance, 0.1F);

  // When legacy and current keys both appear, the current local_nap (0.7) wins over geo_nap.
  auto both = parse_settings(stored_with(
      common + R"("geo_nap":0.5,"local_nap":0.7,"local_schema":0.2,"local_relevance":0.1)"));
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both->scoring.local_nap, 0.7F);

  // The legacy step belongs to stored text only.
  nlohmann::json argument = nlohmann::json::parse(
      stored_with(common + R"("geo_nap":0.5,"geo_schema":0.2,"geo_relevance":0.1)"));
  // The argument path does not apply the legacy mapping, so the same text fails there.
  EXPECT_EQ(read_settings(argument).error().text(), "missing field `local_nap`");
}

TEST(ParseSettings, LegacyKeysApplyOnlyWhenTheRecordIsAnObject) {
  // The whole record is an array here, so the legacy keys inside scoring are not mapped.
  const std::string array_record =
      R"([[1000,2.0,"a",true],{"seo_technical":1,"seo_on_page":1,"seo_content":1,"aeo_schema":1,)"
      R"("aeo_answer_patterns":1,"aeo_entity_coverage":1,"geo_nap":0.5,"geo_schema":0.2,)"
      R"("geo_relevance":0.1},["Polite",null],[false,"Html"]])";
  auto settings = parse_settings(array_record);
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error().kind(), ErrorKind::Database);
  // rfind with start 0 checks only the prefix, so the exact column is not compared.
  EXPECT_EQ(settings.error().message().rfind("missing field `local_nap` at line 1 column", 0), 0u)
      << settings.error().message();
}

TEST(ParseSettings, FailuresAreDatabaseErrorsWithThePosition) {
  // Columns are 1-based except for empty input, which reports column 0. Trailing text points at
  // the "x" after the space, at the record's length + 2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "expected value at line 1 column 0"},
      {"not json", "invalid literal at line 1 column 2"},
      {std::string(kDefaultText) + " x", "trailing characters at line 1 column " +
                                             std::to_string(std::string(kDefaultText).size() + 2)},
      {R"({"crawl":{"max_pages":1.5}})",
       "invalid type: floating point, expected u32 at line 1 column 25"},
      {"{\n\"crawl\": {}\n}", "missing field `max_pages` at line 2 column 11"},
      {R"({"crawl":{"max_pages":1,"max_pages":2}})",
       "duplicate field `max_pages` at line 1 column 35"},
  };
  for (const auto& [text, message] : cases) {
    auto settings = parse_settings(text);
    ASSERT_FALSE(settings.ok()) << text;
    EXPECT_EQ(settings.error().kind(), ErrorKind::Database) << text;
    EXPECT_EQ(settings.error().message(), message) << text;
  }
}

// The stored default text parses back to a default-constructed record.
TEST(ParseSettings, ReadsTheDefaultText) {
  auto settings = parse_settings(kDefaultText);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(*settings, Settings{});
}

}  // namespace
}  // namespace zelqor::settings
