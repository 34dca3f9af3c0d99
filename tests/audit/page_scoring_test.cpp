/*
 * Checks the per-page scores that score_page computes from a fetched page's score context, one
 * sub-score ladder per test. Each table-driven test starts from a fixture, applies one change per
 * case, and compares a single field or a few fields of the resulting ScoreBreakdown. The last test
 * checks how page_scores_json and score_breakdown_json write these results, including null for an
 * absent whole or an absent field. The expected numbers are the contract: a case that moves by a
 * few points shows the size of the penalty or bonus that its change triggers.
 */
#include "audit/page_scoring.hpp"

#include <string>

#include <gtest/gtest.h>

#include "audit/page_fixtures.hpp"
#include "audit/score_json.hpp"

namespace zelqor::audit {
namespace {

using testing::clean_fixture;
using testing::FetchedFixture;
using testing::words;

// A fast, small https page whose every technical fact is present.
FetchedFixture technical_baseline() {
  // The title is set to 40 characters so that it sits well inside the length band. Only the
  // 71-character case below then moves the score through title length.
  FetchedFixture fixture = clean_fixture();
  fixture.page.title = std::string(40, 't');
  return fixture;
}

// Every case is applied to a fresh baseline, so each expected score differs from 100 only by the
// penalties of that one change.
TEST(SeoTechnicalScore, SubtractsEachPenaltyFromItsStart) {
  const struct {
    const char* name;
    void (*change)(FetchedFixture&);
    int score;
  } cases[] = {
      {"all present", [](FetchedFixture&) {}, 100},
      {"Link-header canonical only",
       [](FetchedFixture& f) {
         // With the page canonical removed and only the Link header naming one, the score is 85,
         // 15 below the baseline. The header alone does not fully replace the page element.
         f.page.canonical_href.reset();
         f.link_header = R"(<https://bakery.example/hours>; rel="canonical")";
       },
       85},
      {"meta noindex", [](FetchedFixture& f) { f.page.meta_robots = "noindex"; }, 0},
      {"meta and header noindex",
       [](FetchedFixture& f) {
         // A meta noindex already brings the score to 0, and adding the header directive changes
         // nothing, so the two do not stack below the floor.
         f.page.meta_robots = "noindex";
         f.x_robots_tag = "NOINDEX";
       },
       0},
      {"empty title", [](FetchedFixture& f) { f.page.title = ""; }, 90},
      {"absent title", [](FetchedFixture& f) { f.page.title.reset(); }, 75},
      {"status 400", [](FetchedFixture& f) { f.status_code = 400; }, 0},
      {"plain http and redirected",
       [](FetchedFixture& f) {
         f.requested_url = testing::url_of("http://bakery.example/");
         f.final_url = testing::url_of("http://bakery.example/hours");
       },
       75},
      {"slow and large",
       [](FetchedFixture& f) {
         // One unit past each limit costs 20 points in total. The next case puts both values
         // exactly on the limits and keeps 100, so these penalties apply only strictly above the
         // limits.
         f.response_ms = 3001;
         f.html_bytes = 1'500'001;
       },
       80},
      {"thresholds themselves",
       [](FetchedFixture& f) {
         f.response_ms = 3000;
         f.html_bytes = 1'500'000;
       },
       100},
      {"no content type, description, viewport",
       [](FetchedFixture& f) {
         // Removing these three facts together costs 45 points. The following case shows that a
         // description of only a space still counts as present.
         f.content_type.reset();
         f.page.meta_description.reset();
         f.page.viewport_ok = false;
       },
       55},
      {"blank description is present", [](FetchedFixture& f) { f.page.meta_description = " "; },
       100},
      {"no lang, charset", [](FetchedFixture& f) {
         f.page.lang.reset();
         f.page.charset.reset();
       },
       90},
      {"71-character title", [](FetchedFixture& f) { f.page.title = std::string(71, 't'); }, 90},
  };
  // The case name is streamed into the failure message, so a failing row names itself.
  for (const auto& c : cases) {
    FetchedFixture fixture = technical_baseline();
    c.change(fixture);
    EXPECT_EQ(score_page(fixture.score_context()).seo_technical, c.score) << c.name;
  }
}

// On-page scoring starts from a value chosen by the number of H1s: 100 for one, 90 for two and 70
// for none. The other defects subtract from that value.
TEST(SeoOnPageScore, StartsFromTheH1CountAndSubtractsPenalties) {
  const struct {
    const char* name;
    void (*change)(crawler::ParsedPage&);
    int score;
  } cases[] = {
      {"clean", [](crawler::ParsedPage&) {}, 100},
      {"everything wrong with one H1",
       [](crawler::ParsedPage& p) {
         // With one H1, these changes together cost 41 points and give 59.
         p.internal_links.clear();
         p.h2.clear();
         p.h3 = {"Sub"};
         p.links_without_text = 1;
         p.image_count = 3;
         p.images_without_alt = 1;
       },
       59},
      {"two H1", [](crawler::ParsedPage& p) { p.h1 = {"A", "B"}; }, 90},
      {"no H1", [](crawler::ParsedPage& p) { p.h1.clear(); }, 70},
      {"1 of 30 images", [](crawler::ParsedPage& p) {
         // One image without alt out of 30 costs nothing, while all 7 of 7 cost 20, so the penalty
         // depends on the share of images without alt and not on their count.
         p.image_count = 30;
         p.images_without_alt = 1;
       },
       100},
      {"all images without alt", [](crawler::ParsedPage& p) {
         p.image_count = 7;
         p.images_without_alt = 7;
       },
       80},
      {"impossible alt count stays in range", [](crawler::ParsedPage& p) {
         p.image_count = 1;
         // The alt count far exceeds the image count. The test expects the score to bottom out at
         // 0 and stay in range rather than wrap.
         p.images_without_alt = 4'000'000'000U;
       },
       0},
  };
  for (const auto& c : cases) {
    FetchedFixture fixture = clean_fixture();
    c.change(fixture.page);
    EXPECT_EQ(score_page(fixture.score_context()).seo_on_page, c.score) << c.name;
  }
}

// Each row sits on one edge of a word-count step. Content runs 25, 45, 65, 80 and 90 at 0, 150,
// 300, 600 and 1000 words. AEO entity coverage follows the same ladder, and the source-quality
// base takes only 20, 40 and 50 at 0, 300 and 600 words.
TEST(ContentScores, FollowTheWordLadders) {
  const struct {
    std::size_t words;
    int content;
    int source_base;
  } cases[] = {
      {0, 25, 20},   {149, 25, 20}, {150, 45, 20},  {299, 45, 20},  {300, 65, 40},
      {599, 65, 40}, {600, 80, 50}, {999, 80, 50}, {1000, 90, 50},
  };
  for (const auto& c : cases) {
    FetchedFixture fixture = clean_fixture();
    fixture.page.body_text = words(c.words);
    // Links, citations, author, date and JSON-LD are cleared so that generative_source_quality
    // reflects only its word-count base.
    fixture.page.external_links.clear();
    fixture.page.citation_count = 0;
    fixture.page.has_author = false;
    fixture.page.has_date = false;
    fixture.page.json_ld.clear();
    const ScoreBreakdown b = score_page(fixture.score_context());
    EXPECT_EQ(b.seo_content, c.content) << c.words;
    EXPECT_EQ(b.aeo_entity_coverage, c.content) << c.words;
    EXPECT_EQ(b.generative_source_quality, c.source_base) << c.words;
  }
}

// Names one JSON-LD input and the five structured-data scores expected from it, in the order of
// the fields below.
struct StructuredCase {
  const char* name;
  std::vector<std::string> blocks;
  int nap, schema, relevance, aeo_schema, entity_clarity;
};

// A LocalBusiness type alone lifts local_schema from 20 to 100. Address and telephone raise
// local_nap, and areaServed, sameAs and geo raise local_relevance. An invalid block still counts:
// the only-invalid case gives aeo_schema 45 where no JSON-LD gives 20.
TEST(StructuredDataScores, LocalAndSchemaLadders) {
  const StructuredCase cases[] = {
      {"no JSON-LD", {}, 20, 20, 25, 20, 20},
      {"LocalBusiness with address and telephone, no area",
       {R"({"@type":"LocalBusiness","address":{},"telephone":"1"})"}, 100, 100, 60, 80, 80},
      {"LocalBusiness with only a telephone", {R"({"@type":"LocalBusiness","telephone":"1"})"},
       60, 100, 60, 80, 80},
      {"LocalBusiness with nothing, invalid second block",
       {R"({"@type":"LocalBusiness"})", "{"}, 30, 100, 60, 45, 45},
      {"LocalBusiness complete with @id",
       {R"({"@type":"LocalBusiness","@id":"#b","address":{},"telephone":"1","areaServed":"x",)"
        R"("sameAs":[],"geo":{}})"},
       100, 100, 100, 100, 100},
      {"LocalBusiness with area only", {R"({"@type":"LocalBusiness","areaServed":"x"})"}, 30,
       100, 80, 80, 80},
      {"no business, area with sameAs and geo",
       {R"({"@type":"Organization","areaServed":"x","sameAs":[],"geo":{}})"}, 20, 50, 100, 80,
       90},
      {"no business, area without geo",
       {R"({"@type":"Organization","areaServed":"x","sameAs":[]})"}, 20, 50, 80, 80, 90},
      {"only invalid blocks", {"{", "["}, 20, 20, 25, 45, 45},
  };
  for (const StructuredCase& c : cases) {
    FetchedFixture fixture = clean_fixture();
    fixture.page.json_ld = c.blocks;
    const ScoreBreakdown b = score_page(fixture.score_context());
    // SCOPED_TRACE attaches the case name to all five expectations that follow.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(b.local_nap, c.nap);
    EXPECT_EQ(b.local_schema, c.schema);
    EXPECT_EQ(b.local_relevance, c.relevance);
    EXPECT_EQ(b.aeo_schema, c.aeo_schema);
    EXPECT_EQ(b.generative_entity_clarity, c.entity_clarity);
  }
}

// Question-style H2s set the base: 25, 60, 80, 90 and 100 for 0, 1, 2, 3 and 4 or more. A list
// adds 10 to both scores. At 300 words extractability gains a further step, so 3 questions with a
// list reach 100 while answer patterns stay at 90. Both scores are capped at 100.
TEST(AnswerScores, QuestionLadderWithListAndLengthBonuses) {
  const struct {
    std::size_t questions;
    bool list;
    std::size_t words;
    int answer_patterns;
    int extractability;
  } cases[] = {
      {0, false, 100, 25, 25}, {0, true, 100, 35, 35},   {1, false, 100, 60, 60},
      {1, true, 100, 70, 70},  {2, false, 100, 80, 80},  {3, true, 100, 90, 90},
      {3, true, 300, 90, 100}, {4, false, 300, 100, 100}, {4, true, 300, 100, 100},
  };
  for (const auto& c : cases) {
    FetchedFixture fixture = clean_fixture();
    // Each heading is "Why?", which counts as a question, so the count of H2s is the question
    // count.
    fixture.page.h2.assign(c.questions, "Why?");
    fixture.page.list_count = c.list ? 1 : 0;
    fixture.page.body_text = words(c.words);
    const ScoreBreakdown b = score_page(fixture.score_context());
    EXPECT_EQ(b.aeo_answer_patterns, c.answer_patterns) << c.questions << ' ' << c.list;
    EXPECT_EQ(b.generative_extractability, c.extractability) << c.questions << ' ' << c.list;
  }
}

TEST(SourceQualityScore, AddsReferencesProvenanceAndDates) {
  // The clean fixture with 650 words has every source signal and reaches 100.
  FetchedFixture fixture = clean_fixture();
  fixture.page.json_ld.clear();
  fixture.page.body_text = words(650);
  EXPECT_EQ(score_page(fixture.score_context()).generative_source_quality, 100);

  // At 250 words with no references, author or date, only the lowest word-count base of 20
  // remains.
  fixture.page.body_text = words(250);
  fixture.page.external_links.clear();
  fixture.page.citation_count = 0;
  fixture.page.has_author = false;
  fixture.page.has_date = false;
  EXPECT_EQ(score_page(fixture.score_context()).generative_source_quality, 20);

  // Provenance and dates also come from structured data, but a business type is no author.
  fixture.page.json_ld = {R"({"@type":"LocalBusiness"})"};
  EXPECT_EQ(score_page(fixture.score_context()).generative_source_quality, 20);
  // A publisher and a modification date taken from JSON-LD together add 20 points. The capitalised
  // key still counts.
  fixture.page.json_ld = {R"({"Publisher":{},"dateModified":"2026-01-01"})"};
  EXPECT_EQ(score_page(fixture.score_context()).generative_source_quality, 40);
}

// Keys are written in the struct's field order. An absent optional is written as null, and a whole
// absent result is written as a bare null.
TEST(ScoreJson, KeysInFieldOrderWithNullForAbsentValues) {
  EXPECT_EQ(page_scores_json(std::nullopt).dump(), "null");
  EXPECT_EQ(page_scores_json(PageScores{.seo = 1, .local = 2, .generative = std::nullopt,
                                        .aeo = 3, .overall = 4})
                .dump(),
            R"({"seo":1,"local":2,"generative":null,"aeo":3,"overall":4})");

  EXPECT_EQ(score_breakdown_json(std::nullopt).dump(), "null");
  // The clean fixture's breakdown is used with its local scores cleared, so the JSON shows null
  // for exactly those three keys.
  ScoreBreakdown b = score_page(clean_fixture().score_context());
  b.local_nap.reset();
  b.local_schema.reset();
  b.local_relevance.reset();
  EXPECT_EQ(score_breakdown_json(b).dump(),
            R"({"seo_technical":100,"seo_on_page":100,"seo_content":80,"local_nap":null,)"
            R"("local_schema":null,"local_relevance":null,"generative_extractability":80,)"
            R"("generative_entity_clarity":100,"generative_source_quality":100,"aeo_schema":100,)"
            R"("aeo_answer_patterns":70,"aeo_entity_coverage":90})");
}

}  // namespace
}  // namespace zelqor::audit
