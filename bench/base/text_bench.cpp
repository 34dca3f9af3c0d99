// Throughput of the text helpers on page-sized text: the lossy decoding of fetched bodies, the
// full lower-casing of structured data and the white-space split that counts words.

#include <string>

#include <benchmark/benchmark.h>

#include "base/text.hpp"

namespace {

using namespace zelqor::text;

// About 250 KB of mixed text: ASCII words, accented Latin, Greek and CJK, with white space.
std::string page_text() {
  std::string text;
  while (text.size() < 250'000) {
    text += "The Quick Brown Fox \xC3\x89" "COLE Caf\xC3\xA9 \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC"
            "\xCE\xAD\xCF\x81\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xC2\xA0" "text\n";
  }
  return text;
}

void BM_DecodeUtf8Lossy(benchmark::State& state) {
  std::string text = page_text();
  text[1000] = '\xFF';  // one invalid byte, so the slow path is present too
  for (auto _ : state) benchmark::DoNotOptimize(decode_utf8_lossy(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeUtf8Lossy);

void BM_ToLower(benchmark::State& state) {
  const std::string text = page_text();
  for (auto _ : state) benchmark::DoNotOptimize(to_lower(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToLower);

void BM_SplitWhiteSpace(benchmark::State& state) {
  const std::string text = page_text();
  for (auto _ : state) benchmark::DoNotOptimize(split_white_space(text).size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitWhiteSpace);

}  // namespace

BENCHMARK_MAIN();
