// Judging one extracted page: the 41 page rules and the twelve sub-scores, on a typical 50 KB
// article (20 sections of prose, three JSON-LD blocks, 150 links, 25 images) run through the
// real extraction once, outside the timed loop.

#include <string>

#include <benchmark/benchmark.h>

#include "audit/page_findings.hpp"
#include "audit/page_fixtures.hpp"
#include "audit/page_scoring.hpp"
#include "crawler/page_extraction.hpp"

namespace zelqor::audit {
namespace {

using testing::FetchedFixture;
using testing::url_of;

// Builds the text by cycling through the vocabulary, starting at the seed's offset, with single
// spaces between words. For example, words = 3 and seed = 1 gives "bakery opens at".
std::string prose(std::size_t words, std::size_t seed) {
  static constexpr std::string_view kVocabulary[] = {
      "harbour", "bakery", "opens", "at", "seven", "every", "morning", "with", "fresh",
      "sourdough", "and", "pastries", "baked", "on", "site", "from", "local", "flour"};
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    text += i == 0 ? "" : " ";
    text += kVocabulary[(i + seed) % std::size(kVocabulary)];
  }
  return text;
}

// Builds the head (title, description, canonical link, viewport, Open Graph tags and three JSON-LD
// blocks, the Article one with a 300-word headline) and then 20 body sections. The output is the
// same on every call.
std::string article_document() {
  std::string html =
      R"(<!doctype html><html lang="en"><head><meta charset="utf-8">)"
      R"(<title>How the harbour bakery bakes its bread</title>)"
      R"(<meta name="description" content="A walk through the bakery's day, from the first )"
      R"(starter feed before dawn to the last loaf on the shelf in the afternoon.">)"
      R"(<link rel="canonical" href="https://bakery.example/bread">)"
      R"(<meta name="viewport" content="width=device-width, initial-scale=1">)"
      R"(<meta property="og:title" content="Harbour bread">)"
      R"(<meta property="og:description" content="How we bake.">)"
      R"(<script type="application/ld+json">{"@context":"https://schema.org","@type":"Article",)"
      R"("@id":"https://bakery.example/bread#article","headline":")" +
      prose(300, 1) +
      R"(","author":{"@type":"Person","name":"A. Baker"},"datePublished":"2026-01-01"}</script>)"
      R"(<script type="application/ld+json">{"@type":"BreadcrumbList","itemListElement":[)"
      R"({"@type":"ListItem","position":1,"item":"https://bakery.example/"}]}</script>)"
      R"(<script type="application/ld+json">{"@type":"LocalBusiness","address":{},)"
      R"("telephone":"1","sameAs":["https://profiles.example/bakery"]}</script>)"
      R"(</head><body><h1>How we bake</h1>)";
  for (int section = 0; section < 20; ++section) {
    const std::string n = std::to_string(section);
    // Sections 0, 3, 6, 9, 12, 15 and 18 get a question heading, 7 of the 20, so rules about
    // question headings have some to find.
    html += section % 3 == 0 ? "<h2>How do we bake loaf " + n + "?</h2>" : "<h2>Section " + n + "</h2>";
    // Each section has an h3, a 290-word paragraph and a list of six internal links.
    html += "<h3>Details of part " + n + "</h3><p>" + prose(290, section) + "</p><ul>";
    for (int link = 0; link < 6; ++link) {
      html += R"(<li><a href="/page/)" + n + "-" + std::to_string(link) + R"(">Related )" +
              std::to_string(link) + "</a></li>";
    }
    html += R"(</ul><img src="/img/)" + n + R"(.jpg" alt="Loaf )" + n + R"(">)";
    // Sections 0 to 4 add an image with no alt text, which makes 5 of the 25 images in all.
    if (section < 5) {
      html += R"(<img src="/img/x)" + n + R"(.jpg">)";
    }
    // Each section ends with one link to another host.
    html += R"(<a href="https://source)" + n + R"(.example/ref">Source )" + n + "</a>";
  }
  html += R"(<blockquote>Good bread takes time.</blockquote></body></html>)";
  return html;
}

// The extraction runs here, once per benchmark, so the timed loops measure only judging. The
// document is built twice, once to extract and once to measure, which is fine because it is
// deterministic. The requested and final URLs are the same, so the page looks as if it was not
// redirected.
FetchedFixture extracted_article() {
  const url::Url final_url = url_of("https://bakery.example/bread");
  return FetchedFixture{
      .page = crawler::extract_page(article_document(), final_url),
      .requested_url = final_url,
      .final_url = final_url,
      .html_bytes = article_document().size(),
  };
}

// Times findings and scores together on the same fixture. The html_bytes counter shows the
// document size in the results.
void BM_PageFindingsAndScores(benchmark::State& state) {
  const FetchedFixture fixture = extracted_article();
  for (auto _ : state) {
    // finding_input() and score_context() are called inside the loop, so building them is part of
    // the measured time.
    auto findings = page_findings(fixture.finding_input());
    auto breakdown = score_page(fixture.score_context());
    benchmark::DoNotOptimize(findings);
    benchmark::DoNotOptimize(breakdown);
  }
  state.counters["html_bytes"] = static_cast<double>(fixture.html_bytes);
}
BENCHMARK(BM_PageFindingsAndScores)->Unit(benchmark::kMicrosecond);

// Times the findings alone, so they can be compared with the combined figure.
void BM_PageFindings(benchmark::State& state) {
  const FetchedFixture fixture = extracted_article();
  for (auto _ : state) {
    auto findings = page_findings(fixture.finding_input());
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_PageFindings)->Unit(benchmark::kMicrosecond);

// Times the scoring alone, the other half of the combined figure.
void BM_ScorePage(benchmark::State& state) {
  const FetchedFixture fixture = extracted_article();
  for (auto _ : state) {
    auto breakdown = score_page(fixture.score_context());
    benchmark::DoNotOptimize(breakdown);
  }
}
BENCHMARK(BM_ScorePage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelqor::audit

BENCHMARK_MAIN();
