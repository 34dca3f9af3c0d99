/*
 * Checks the JSON writer and reader for RunEvidence, the per-run summary of crawl counts and top
 * authority pages. evidence_json writes every field in declaration order, compactly, and returns
 * an error result instead of throwing. read_run_evidence accepts any key order, ignores unknown
 * keys, accepts a positional array form and reports precise refusal messages. The tests tie the
 * two together by requiring that reading kSampleText and writing it again yields the same text.
 */
#include "audit/run_evidence.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelqor::audit {
namespace {

// The second authority URL holds quotes, so the expected text below must show them escaped.
RunEvidence sample_evidence() {
  return RunEvidence{
      .run_id = 42,
      .pages_crawled = 12,
      .pages_failed = 1,
      .indexable_pages = 10,
      .max_depth = 3,
      .average_response_ms = 250,
      .sitemap_found = true,
      .sitemap_robots_declared = false,
      .sitemap_urls = 20,
      .sitemap_limited = false,
      .sitemap_coverage_percent = 80,
      .canonical_coverage_percent = 100,
      .canonical_clusters = 1,
      .canonical_conflicts = 2,
      .duplicate_title_groups = 3,
      .duplicate_content_groups = 4,
      .orphan_pages = 5,
      .client_render_risk_pages = 6,
      .crawl_budget_reached = true,
      .top_authority_pages = {{"https://a.example/", 100, 9, 0},
                              {"https://a.example/\"q\"", 55, 2, 1}},
  };
}

// This is the exact output of evidence_json for sample_evidence(), and it serves as valid input to
// the reader in later tests.
constexpr const char* kSampleText =
    R"({"run_id":42,"pages_crawled":12,"pages_failed":1,"indexable_pages":10,"max_depth":3,)"
    R"("average_response_ms":250,"sitemap_found":true,"sitemap_robots_declared":false,)"
    R"("sitemap_urls":20,"sitemap_limited":false,"sitemap_coverage_percent":80,)"
    R"("canonical_coverage_percent":100,"canonical_clusters":1,"canonical_conflicts":2,)"
    R"("duplicate_title_groups":3,"duplicate_content_groups":4,"orphan_pages":5,)"
    R"("client_render_risk_pages":6,"crawl_budget_reached":true,"top_authority_pages":[)"
    R"({"url":"https://a.example/","authority":100,"inbound_links":9,"depth":0},)"
    R"({"url":"https://a.example/\"q\"","authority":55,"inbound_links":2,"depth":1}]})";

TEST(RunEvidenceWriter, WritesEveryKeyInOrderCompactly) {
  const auto text = evidence_json(sample_evidence());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, kSampleText);
}

TEST(RunEvidenceWriter, AnEmptyAuthorityListIsStillWritten) {
  RunEvidence evidence;
  // A negative run id is written with its sign. All other fields keep their defaults, and the
  // empty authority list still appears as [].
  evidence.run_id = -1;
  const auto text = evidence_json(evidence);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"run_id":-1,"pages_crawled":0,"pages_failed":0,"indexable_pages":0,"max_depth":0,)"
            R"("average_response_ms":0,"sitemap_found":false,"sitemap_robots_declared":false,)"
            R"("sitemap_urls":0,"sitemap_limited":false,"sitemap_coverage_percent":0,)"
            R"("canonical_coverage_percent":0,"canonical_clusters":0,"canonical_conflicts":0,)"
            R"("duplicate_title_groups":0,"duplicate_content_groups":0,"orphan_pages":0,)"
            R"("client_render_risk_pages":0,"crawl_budget_reached":false,"top_authority_pages":[]})");
}

TEST(RunEvidenceWriter, AWriterFailureBecomesADatabaseError) {
  RunEvidence evidence;
  // The 0xFF byte is not valid UTF-8. The JSON writer's failure is returned as a Database error
  // whose message mentions UTF-8.
  evidence.top_authority_pages = {{"https://a.example/\xff", 1, 1, 1}};
  const auto text = evidence_json(evidence);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind(), ErrorKind::Database);
  EXPECT_NE(text.error().message().find("UTF-8"), std::string::npos) << text.error().message();
}

TEST(RunEvidenceReader, ReadsBackWhatWasWrittenAndWritesItAgainIdentically) {
  const auto read = read_run_evidence(kSampleText);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(*read, sample_evidence());
  // value() is used here because the earlier ASSERT has already shown that writing this evidence
  // succeeds.
  EXPECT_EQ(evidence_json(*read).value(), kSampleText);

  RunEvidence empty;
  const auto empty_read = read_run_evidence(evidence_json(empty).value());
  ASSERT_TRUE(empty_read.ok()) << empty_read.error().text();
  EXPECT_EQ(*empty_read, empty);
}

// The sample text with one key's value replaced, or the key removed when `value` is null.
std::string with_value(std::string_view key, const char* value) {
  // ordered_json keeps kSampleText's key order, so only the edited key differs from the sample.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(kSampleText);
  if (value == nullptr) {
    json.erase(std::string(key));
  } else {
    // The replacement is parsed as JSON, so "256" becomes a number and "-1" a negative integer,
    // not strings.
    json[std::string(key)] = nlohmann::ordered_json::parse(value);
  }
  return json.dump();
}

TEST(RunEvidenceReader, AcceptsKeysInAnyOrderExtraKeysAndTheArrayForm) {
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(kSampleText);
  std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
  for (const auto& [key, value] : json.items()) {
    members.emplace_back(key, value);
  }
  // The unknown key is written first and the real keys follow in reverse order. The result is
  // pretty-printed and surrounded by white space, and the reader still yields the sample.
  nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
  reversed["unknown"] = {{"nested", {1, 2, 3}}};
  for (auto member = members.rbegin(); member != members.rend(); ++member) {
    reversed[member->first] = member->second;
  }
  const auto from_reversed = read_run_evidence(" \n" + reversed.dump(2) + "\n ");
  ASSERT_TRUE(from_reversed.ok()) << from_reversed.error().text();
  EXPECT_EQ(*from_reversed, sample_evidence());

  // In the array form values are matched to fields by position, and each authority page may itself
  // be an array of its four values.
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const auto& [key, value] : members) {
    values.push_back(value);
  }
  // The last field, top_authority_pages, is replaced with a single positional entry.
  values.back() = nlohmann::ordered_json::array({{"https://a.example/", 100, 9, 0}});
  const auto from_array = read_run_evidence(values.dump());
  ASSERT_TRUE(from_array.ok()) << from_array.error().text();
  EXPECT_EQ(from_array->top_authority_pages,
            (std::vector<AuthorityPage>{{"https://a.example/", 100, 9, 0}}));
  EXPECT_EQ(from_array->orphan_pages, 5U);
}

// message() holds only the refusal itself. Each row tests one kind: a missing field, a value out
// of an unsigned range, the wrong type, a wrong array length, trailing text or a duplicate key.
TEST(RunEvidenceReader, RefusalsNameTheFieldTheTypeOrTheLength) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {with_value("orphan_pages", nullptr), "missing field `orphan_pages`"},
      {with_value("run_id", nullptr), "missing field `run_id`"},
      {with_value("sitemap_coverage_percent", "256"), "invalid value: integer, expected u8"},
      {with_value("pages_crawled", "-1"), "invalid value: integer, expected u32"},
      {with_value("average_response_ms", "2.5"), "invalid type: floating point, expected u64"},
      {with_value("sitemap_found", "1"), "invalid type: integer, expected a boolean"},
      {with_value("top_authority_pages", R"([{"url":"u","authority":1,"inbound_links":2}])"),
       "missing field `depth`"},
      {with_value("top_authority_pages", R"([["u",1,2]])"),
       "invalid length 3, expected struct AuthorityPage with 4 elements"},
      {with_value("top_authority_pages", R"(["u"])"),
       "invalid type: string, expected struct AuthorityPage"},
      {with_value("top_authority_pages", R"([{"url":"u","authority":300,"inbound_links":2,"depth":1}])"),
       "invalid value: integer, expected u8"},
      {R"("evidence")", "invalid type: string, expected struct RunEvidence"},
      {"[1,2,3]", "invalid length 3, expected struct RunEvidence with 20 elements"},
      {std::string(kSampleText) + " x", "trailing characters"},
      {R"({"run_id":1,"run_id":2})", "duplicate field `run_id`"},
  };
  for (const auto& c : cases) {
    const auto read = read_run_evidence(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error().message(), c.message) << c.text;
  }
}

TEST(RunEvidenceReader, BoundaryValuesAndErrorPositions) {
  // Percentages are read as u8 with no 0–100 check, so 255 is accepted just as 100 is.
  const auto hundred = read_run_evidence(with_value("sitemap_coverage_percent", "100"));
  ASSERT_TRUE(hundred.ok());
  EXPECT_EQ(hundred->sitemap_coverage_percent, 100);
  const auto largest = read_run_evidence(with_value("canonical_coverage_percent", "255"));
  ASSERT_TRUE(largest.ok());
  EXPECT_EQ(largest->canonical_coverage_percent, 255);

  const auto missing = read_run_evidence("{\n}");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "missing field `run_id` at line 2 column 1");
}

}  // namespace
}  // namespace zelqor::audit
