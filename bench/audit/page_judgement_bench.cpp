// Judging one extracted page: the 41 page rules and the twelve sub-scores, on the facts of a
// typical 50 KB article page (about 6,000 words of body text, three JSON-LD blocks, 150 links).

#include <string>

#include <benchmark/benchmark.h>

#include "audit/page_findings.hpp"
#include "audit/page_scoring.hpp"
#include "audit/score_combination.hpp"
#include "audit/page_fixtures.hpp"

namespace zelqor::audit {
namespace {

using testing::FetchedFixture;
using testing::url_of;

std::string article_text(std::size_t words) {
  static constexpr std::string_view kVocabulary[] = {
      "harbour", "bakery", "opens", "at", "seven", "every", "morning", "with", "fresh",
      "sourdough", "and", "pastries", "baked", "on", "site", "from", "local", "flour"};
  std::string body;
  for (std::size_t i = 0; i < words; ++i) {
    if (i > 0) {
      body += (i % 17 == 0) ? "\n " : " ";
    }
    body += kVocabulary[i % std::size(kVocabulary)];
  }
  return body;
}

FetchedFixture article_page() {
  FetchedFixture fixture = testing::clean_fixture();
  crawler::ParsedPage& page = fixture.page;
  page.body_text = article_text(6000);
  page.h2.clear();
  for (int i = 0; i < 20; ++i) {
    page.h2.push_back(i % 3 == 0 ? "How do we bake bread number " + std::to_string(i) + "?"
                                 : "Section heading number " + std::to_string(i));
    page.h3.push_back("Details of part " + std::to_string(i));
  }
  page.json_ld.push_back(R"({"@context":"https://schema.org","@type":"Article","headline":")" +
                         article_text(300) +
                         R"(","author":{"@type":"Person","name":"A. Baker"},"datePublished":"2026-01-01"})");
  page.json_ld.push_back(R"({"@context":"https://schema.org","@type":"BreadcrumbList","itemListElement":[)" +
                         std::string(R"({"@type":"ListItem","position":1,"item":"https://bakery.example/"},)") +
                         R"({"@type":"ListItem","position":2,"item":"https://bakery.example/hours"}]})");
  page.internal_links.clear();
  for (int i = 0; i < 120; ++i) {
    page.internal_links.push_back(url_of("https://bakery.example/page/" + std::to_string(i)));
  }
  for (int i = 0; i < 30; ++i) {
    page.external_links.push_back(url_of("https://source" + std::to_string(i) + ".example/ref"));
  }
  page.image_count = 25;
  page.images_without_alt = 3;
  return fixture;
}

void BM_PageFindingsAndScores(benchmark::State& state) {
  const FetchedFixture fixture = article_page();
  for (auto _ : state) {
    auto findings = page_findings(fixture.finding_input());
    auto breakdown = score_page(fixture.score_context());
    benchmark::DoNotOptimize(findings);
    benchmark::DoNotOptimize(breakdown);
  }
}
BENCHMARK(BM_PageFindingsAndScores)->Unit(benchmark::kMicrosecond);

void BM_PageFindings(benchmark::State& state) {
  const FetchedFixture fixture = article_page();
  for (auto _ : state) {
    auto findings = page_findings(fixture.finding_input());
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_PageFindings)->Unit(benchmark::kMicrosecond);

void BM_ScorePage(benchmark::State& state) {
  const FetchedFixture fixture = article_page();
  for (auto _ : state) {
    auto breakdown = score_page(fixture.score_context());
    benchmark::DoNotOptimize(breakdown);
  }
}
BENCHMARK(BM_ScorePage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelqor::audit

BENCHMARK_MAIN();
