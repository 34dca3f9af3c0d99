// Parsing and serialising a list of realistic crawl URLs (absolute and relative, ASCII and
// international), the same list bench/url/url_node_bench.mjs measures with Node's URL class.

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

using zelqor::url::Url;

constexpr const char* kBasePage = "https://www.example.com/blog/2024/seo-checklist.html?ref=nav";

struct CrawlUrl {
  std::string text;
  bool relative = false;
};

std::vector<CrawlUrl> load_crawl_urls() {
  std::ifstream file(ZELQ_URL_BENCH_LIST);
  if (!file) {
    throw std::runtime_error("cannot read " ZELQ_URL_BENCH_LIST);
  }
  std::vector<CrawlUrl> urls;
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("abs\t")) {
      urls.push_back({line.substr(4), false});
    } else if (line.starts_with("rel\t")) {
      urls.push_back({line.substr(4), true});
    }
  }
  return urls;
}

const std::vector<CrawlUrl>& crawl_urls() {
  static const std::vector<CrawlUrl> urls = load_crawl_urls();
  return urls;
}

// One iteration parses every URL of the list and reads its serialisation.
void BM_ParseAndSerializeCrawlUrls(benchmark::State& state) {
  const std::vector<CrawlUrl>& urls = crawl_urls();
  const Url base = *Url::parse(kBasePage);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const CrawlUrl& url : urls) {
      auto parsed = Url::parse(url.text, url.relative ? &base : nullptr);
      if (parsed) {
        bytes += parsed->href().size();
      }
      benchmark::DoNotOptimize(parsed);
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
}
BENCHMARK(BM_ParseAndSerializeCrawlUrls);

// The same list without the international names, to show what IDNA processing costs.
void BM_ParseAndSerializeAsciiCrawlUrls(benchmark::State& state) {
  std::vector<CrawlUrl> ascii;
  for (const CrawlUrl& url : crawl_urls()) {
    bool is_ascii = true;
    for (char c : url.text) is_ascii = is_ascii && static_cast<unsigned char>(c) < 0x80;
    if (is_ascii) ascii.push_back(url);
  }
  const Url base = *Url::parse(kBasePage);
  for (auto _ : state) {
    for (const CrawlUrl& url : ascii) {
      auto parsed = Url::parse(url.text, url.relative ? &base : nullptr);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ascii.size()));
}
BENCHMARK(BM_ParseAndSerializeAsciiCrawlUrls);

// A one-megabyte URL, to show parsing stays linear in the input length.
void BM_ParseLongUrl(benchmark::State& state) {
  const std::string input = "https://www.example.com/" + std::string(static_cast<std::size_t>(state.range(0)), 'a') + "?q=1";
  for (auto _ : state) {
    auto parsed = Url::parse(input);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_ParseLongUrl)->Arg(1 << 14)->Arg(1 << 17)->Arg(1 << 20);

// Shapes that would turn quadratic under a careless parser: a run of '@' in the user info, a
// path that climbs back with "..", and a host of many short labels.
std::string repeated(std::string_view piece, std::size_t length) {
  std::string out;
  while (out.size() < length) out += piece;
  return out;
}

void BM_ParseHostileUrl(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(1));
  std::string input;
  switch (state.range(0)) {
    case 0: input = "https://" + repeated("@", length) + "example.com/"; break;
    case 1: input = "https://example.com" + repeated("/a/..", length); break;
    default: input = "https://" + repeated("ab.", length) + "example/"; break;
  }
  for (auto _ : state) {
    auto parsed = Url::parse(input);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_ParseHostileUrl)->ArgsProduct({{0, 1, 2}, {1 << 14, 1 << 17, 1 << 20}});

}  // namespace

BENCHMARK_MAIN();
