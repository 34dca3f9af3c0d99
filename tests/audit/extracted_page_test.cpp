// Pages that come through the real extraction: the rules and scores read what the extractor
// gathers from markup, so a clean document yields no findings.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/page_findings.hpp"
#include "audit/page_fixtures.hpp"
#include "audit/page_scoring.hpp"
#include "audit/score_combination.hpp"
#include "crawler/page_extraction.hpp"

namespace zelqor::audit {
namespace {

using testing::url_of;
using testing::words;

// Builds a page that covers every rule: lang, charset, title, description, canonical, viewport,
// author, Open Graph, and LocalBusiness JSON-LD with an address, phone, area, sameAs and geo. Its
// body has an h1, a question h2, 650 words, a list, an image with alt text, internal and external
// links, a time element and a quote.
std::string clean_document() {
  return R"(<!doctype html><html lang="en"><head><meta charset="utf-8">)"
         R"(<title>Harbour Bakery opening hours</title>)"
         R"(<meta name="description" content="Fresh bread and pastries every morning at the )"
         R"(harbour, with opening hours, holiday times and directions.">)"
         R"(<link rel="canonical" href="https://bakery.example/hours">)"
         R"(<meta name="viewport" content="width=device-width, initial-scale=1">)"
         R"(<meta name="author" content="A. Baker">)"
         R"(<meta property="og:title" content="Harbour Bakery">)"
         R"(<meta property="og:description" content="Opening hours of the Harbour Bakery.">)"
         R"(<script type="application/ld+json">{"@context":"https://schema.org",)"
         R"("@type":"LocalBusiness","@id":"https://bakery.example/#bakery",)"
         R"("address":{"@type":"PostalAddress","streetAddress":"1 Quay"},)"
         R"("telephone":"+44 1234 567890","areaServed":"Harbour",)"
         R"("sameAs":["https://profiles.example/bakery"],"geo":{"latitude":50.1}}</script>)"
         R"(</head><body><h1>Harbour Bakery</h1><h2>When are we open?</h2><p>)" +
         words(650) +
         R"(</p><ul><li>Monday</li></ul><img src="loaf.jpg" alt="A sourdough loaf">)"
         R"(<a href="/menu">Menu</a> <a href="https://profiles.example/bakery">Our profile</a>)"
         R"(<time datetime="2026-01-01">New year</time><blockquote>Best bread</blockquote>)"
         R"(</body></html>)";
}

TEST(ExtractedPage, ACleanDocumentHasNoFindingsAndTheCleanScores) {
  const url::Url final_url = url_of("https://bakery.example/hours");
  // The requested and final URLs are the same, so the fixture describes a page reached without a
  // redirect.
  testing::FetchedFixture fixture{
      .page = crawler::extract_page(clean_document(), final_url),
      .requested_url = final_url,
      .final_url = final_url,
  };
  EXPECT_THAT(page_findings(fixture.finding_input()), ::testing::IsEmpty());
  // Even with no findings the scores are not all 100. Any change to scoring weights or score rules
  // shows up here as a changed number.
  EXPECT_EQ(combine_scores(score_page(fixture.score_context()), settings::ScoringWeights{}, true),
            (PageScores{.seo = 95, .local = 100, .generative = 93, .aeo = 85, .overall = 93}));
}

// The empty string goes through the real extractor, so every fact a rule looks for is absent.
TEST(ExtractedPage, AnEmptyDocumentFiresTheMissingFactRules) {
  const url::Url final_url = url_of("https://bakery.example/");
  testing::FetchedFixture fixture{
      .page = crawler::extract_page("", final_url),
      .requested_url = final_url,
      .final_url = final_url,
  };
  std::vector<std::string> codes;
  for (const Finding& finding : page_findings(fixture.finding_input())) {
    codes.push_back(finding.code);
  }
  // ElementsAre checks both the count and the order in which page_findings emits its codes. A new
  // rule that fires on an empty page, or a change in rule order, breaks this list.
  EXPECT_THAT(codes, ::testing::ElementsAre(
                         "HTML_LANG_MISSING", "CHARSET_MISSING", "TITLE_MISSING",
                         "META_DESCRIPTION_MISSING", "CANONICAL_MISSING", "H1_MISSING",
                         "VIEWPORT_MISSING", "INTERNAL_LINKS_MISSING", "CONTENT_THIN",
                         "OPEN_GRAPH_INCOMPLETE", "STRUCTURED_DATA_MISSING",
                         "ANSWER_STRUCTURE_MISSING", "ENTITY_CONTEXT_LIMITED",
                         "EXTERNAL_EVIDENCE_MISSING", "SOURCE_PROVENANCE_MISSING",
                         "LOCAL_ENTITY_NOT_DECLARED"));
}

}  // namespace
}  // namespace zelqor::audit
