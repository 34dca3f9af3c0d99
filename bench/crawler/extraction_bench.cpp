// Extraction throughput against a bare Gumbo parse of the same pages, in the same run: the
// difference is what gathering the facts costs on top of parsing.

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <numeric>

#include "crawler/page_extraction.hpp"
#include "page_corpus.hpp"

namespace {

// Built once on first use, outside any timing; the fixed seed gives both benchmarks the same 64
// pages of 30,000 to 80,000 bytes.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> pages = zelqor::bench::PageWriter(20261214).corpus(64, 30'000, 80'000);
  return pages;
}

std::int64_t corpus_bytes() {
  std::int64_t total = 0;
  for (const auto& page : corpus()) total += static_cast<std::int64_t>(page.size());
  return total;
}

void BM_BareGumboParse(benchmark::State& state) {
  GumboOptions options = kGumboDefaultOptions;
  // Gumbo records no parse errors with max_errors at 0.
  options.max_errors = 0;
  for (auto _ : state) {
    for (const auto& page : corpus()) {
      GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
      benchmark::DoNotOptimize(output->root);
      // Each output is freed before the next page, so memory stays flat across the loop.
      gumbo_destroy_output(&options, output);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void BM_ExtractPage(benchmark::State& state) {
  // Relative links in the corpus pages resolve against this base.
  const auto base = zelqor::url::Url::parse("https://shop.example.com/products/").value();
  for (auto _ : state) {
    for (const auto& page : corpus()) {
      auto parsed = zelqor::crawler::extract_page(page, base);
      benchmark::DoNotOptimize(parsed.internal_links.data());
    }
  }
  // Both benchmarks report bytes of the same corpus, so their throughputs compare directly.
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

BENCHMARK(BM_BareGumboParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
