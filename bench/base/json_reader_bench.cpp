// Throughput of the strict JSON reader on page-sized structured data (a JSON-LD block near the
// 500,000-character extraction limit) and on the small records that are read per command.

#include <string>

#include <benchmark/benchmark.h>

#include "base/json_document.hpp"
#include "base/json_reader.hpp"

namespace {

using namespace zelqor::json;

// About 500 KB of JSON-LD-like objects: nested objects, arrays, strings with escapes, numbers.
std::string structured_data() {
  std::string text = R"({"@context":"https://schema.org","@graph":[)";
  for (int i = 0; text.size() < 500'000; ++i) {
    if (i > 0) text += ',';
    text += R"({"@type":"LocalBusiness","name":"Shop \u00e9 )" + std::to_string(i) +
            R"(","address":{"@type":"PostalAddress","streetAddress":"1 Main St","postalCode":"12345"},)"
            R"("geo":{"latitude":52.5200,"longitude":13.4050},"sameAs":["https://a.example/x","https://b.example/y"],)"
            R"("openingHours":["Mo-Fr 09:00-17:00"],"aggregateRating":{"ratingValue":4.6,"reviewCount":)" +
            std::to_string(i * 7) + "}}";
  }
  text += "]}";
  return text;
}

// Both benchmarks read the same text and keep only ok(): one through check_syntax, the other
// through parse_document, so their gap is what parse_document costs beyond check_syntax on the
// same input.
void BM_CheckSyntax(benchmark::State& state) {
  const std::string text = structured_data();
  for (auto _ : state) benchmark::DoNotOptimize(check_syntax(text).ok());
  // Bytes processed are iterations times the text size, so the report is JSON throughput per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckSyntax);

void BM_ParseDocument(benchmark::State& state) {
  const std::string text = structured_data();
  for (auto _ : state) benchmark::DoNotOptimize(parse_document(text).ok());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDocument);

struct Page {
  std::string url;
  std::uint8_t authority = 0;
  std::uint32_t inbound_links = 0;
  std::uint32_t depth = 0;
};

// kPage binds each JSON name to a Page member and the reader for its type; u8 takes authority,
// whose values in the records below stay within 0 to 255.
const auto kPage = record<Page>("struct Page", field("url", &Page::url, string),
                                field("authority", &Page::authority, u8),
                                field("inbound_links", &Page::inbound_links, u32),
                                field("depth", &Page::depth, u32));

void BM_ReadSmallRecords(benchmark::State& state) {
  // The fifth entry gives the four values as an array, in the order of kPage's fields, rather than
  // as an object.
  const std::string text =
      R"([{"url":"https://example.com/","authority":100,"inbound_links":12,"depth":0},)"
      R"({"url":"https://example.com/a","authority":64,"inbound_links":5,"depth":1},)"
      R"({"url":"https://example.com/b","authority":40,"inbound_links":3,"depth":2},)"
      R"({"url":"https://example.com/c","authority":22,"inbound_links":1,"depth":2},)"
      R"(["https://example.com/d",10,1,3]])";
  for (auto _ : state) benchmark::DoNotOptimize(read_text(text, list(kPage)).ok());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSmallRecords);

}  // namespace

BENCHMARK_MAIN();
