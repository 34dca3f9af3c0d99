// Extraction of hostile pages against an ordinary page of the largest fetchable size: a page may
// cost about as much as the largest ordinary one, never minutes. Each hostile page is what the
// parse budget exists for: deep nesting (read up to the nesting limit), the worst page that stays
// just under the limit, and formatting elements the parser reopens for every paragraph (stopped by
// the parser memory limit). The last pair shows what the nesting limit saves: the same page of
// 20,000 nested blocks with and without it.

#include <benchmark/benchmark.h>

#include <limits>
#include <string>

#include "crawler/page_extraction.hpp"
#include "page_corpus.hpp"

namespace {

constexpr std::size_t kFetchLimit = 5 * 1024 * 1024;

const zelqor::url::Url& base() {
  static const auto url = zelqor::url::Url::parse("https://shop.example.com/").value();
  return url;
}

std::string repeated(std::string html, std::string_view unit, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) html += unit;
  return html;
}

std::string filled(std::string html, std::string_view unit) {
  while (html.size() + unit.size() <= kFetchLimit) html += unit;
  return html;
}

void extract(benchmark::State& state, const std::string& html, const zelqor::crawler::ParseBudget& budget) {
  for (auto _ : state) {
    auto page = zelqor::crawler::extract_page(html, base(), budget);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
}

void BM_OrdinaryPageOf5MB(benchmark::State& state) {
  static const std::string html = zelqor::bench::PageWriter(5).page(kFetchLimit - 4096);
  extract(state, html, {});
}

void BM_400000NestedBlocks(benchmark::State& state) {
  static const std::string html = repeated("<body>", "<div>", 400'000);
  extract(state, html, {});
}

void BM_ListItemsJustUnderTheNestingLimit(benchmark::State& state) {
  static const std::string html = filled(repeated("<body>", "<div>", 500), "<li>");
  extract(state, html, {});
}

void BM_ReopenedFormattingElements(benchmark::State& state) {
  static const std::string html = filled(repeated("<body><p>", "<b id=x>", 300), "<p>x</p>");
  extract(state, html, {});
}

void BM_20000NestedBlocks(benchmark::State& state) {
  static const std::string html = repeated("<body>", "<div>", 20'000);
  zelqor::crawler::ParseBudget budget;
  if (state.range(0) == 0) budget.nesting_levels = std::numeric_limits<std::size_t>::max();
  extract(state, html, budget);
}

BENCHMARK(BM_OrdinaryPageOf5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_400000NestedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListItemsJustUnderTheNestingLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReopenedFormattingElements)->Unit(benchmark::kMillisecond)->Iterations(3);
// Argument 1: within the nesting limit; 0: without it.
BENCHMARK(BM_20000NestedBlocks)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
