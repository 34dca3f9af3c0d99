// One robots.txt check of a page against files as close to the crawl's 1 MiB limit as each shape
// allows: one wildcard rule written over and over, thousands of distinct wildcard rules (some
// anchored), the same on a path that holds all their bytes, distinct wildcard rules made of the
// path's own bytes, thousands of distinct plain prefixes. Each file also holds "Disallow: /" and
// "Allow: /$", so only the root is allowed, and the 2 KB path matches none of the Allow rules:
// every disallowed page of such a site makes the check try them all, the crawl's worst case.
// Beside them, an ordinary small file with an ordinary path. The BM_Prepare runs give the one-off
// cost of preparing the rules when robots.txt is read, and the memory the prepared rules hold
// beside the parsed rules' own.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "crawler/request_limits.hpp"
#include "crawler/robots_matcher.hpp"
#include "crawler/robots_rules.hpp"

namespace {

using zelqor::crawler::RobotsMatcher;
using zelqor::crawler::RobotsRules;

constexpr std::string_view kRootOnlyHead = "User-agent: *\nDisallow: /\nAllow: /$\n";

// Rule lines from `line(i)` for i = 0, 1, ... while the file stays within the robots.txt limit.
template <typename LineOf>
std::string filled_to_limit(LineOf line) {
  std::string file(kRootOnlyHead);
  for (std::size_t i = 0;; ++i) {
    const std::string next = line(i);
    if (file.size() + next.size() > zelqor::crawler::kRobotsTxtRequest.body.max_bytes) return file;
    file += next;
  }
}

std::string repeated_rule_file() {
  return filled_to_limit([](std::size_t) { return std::string("Allow: *a*b$\n"); });
}

// Pieces of a letter and digits; the long path has no digits, so none of them occurs in it, but
// it has many of their first letters.
std::string distinct_wildcards_file() {
  return filled_to_limit([](std::size_t i) {
    std::string line = "Allow: ";
    const auto add_piece = [&line](std::size_t letter, std::size_t number) {
      line += '*';
      line += static_cast<char>('a' + letter % 26);
      line += std::to_string(number);
    };
    add_piece(i, i);
    add_piece(i / 26, (i * 7919) % 100000);
    if (i % 3 == 1) add_piece(i / 7, i % 1000);
    line += i % 2 == 0 ? "$\n" : "\n";
    return line;
  });
}

std::string distinct_prefixes_file() {
  return filled_to_limit([](std::size_t i) {
    std::string line = "Allow: /p";
    line += std::to_string(100000 + i);
    line += "/section/\n";
    return line;
  });
}

// Distinct wildcard rules of nothing but the bytes of a path of "ab" repeated, ending in "bb"
// which it never holds: no byte is missing, a piece's first byte is everywhere and partial matches
// are long, so every rule costs a search of the whole path.
std::string own_bytes_file() {
  return filled_to_limit([](std::size_t i) {
    std::string line = "Allow: *";
    for (std::size_t n = i + 2; n > 1; n /= 2) line += n % 2 == 0 ? 'a' : 'b';
    line += "bb\n";
    return line;
  });
}

std::string ab_path() {
  std::string path = "/";
  while (path.size() < 2048) path += "ab";
  path.resize(2048);
  return path;
}

constexpr std::string_view kOrdinaryFile =
    "User-agent: *\n"
    "Disallow: /admin/\n"
    "Disallow: /cart\n"
    "Disallow: /checkout/\n"
    "Disallow: /*?sort=\n"
    "Disallow: /search\n"
    "Allow: /search/help\n"
    "Disallow: /*.json$\n"
    "Allow: /assets/*.css$\n"
    "Allow: /assets/*.js$\n"
    "Sitemap: https://shop.example.com/sitemap.xml\n";

// 2048 bytes of path segments, with no digit and neither "a" nor "b".
std::string long_path() {
  std::string path;
  while (path.size() < 2048) path += "/store/item-list";
  path.resize(2048);
  return path;
}

// 2048 bytes holding every letter and digit, but never a digit right after a letter, so that no
// piece of the distinct wildcard rules occurs in it: a check can tell that only by searching.
std::string long_path_of_every_byte() {
  std::string path;
  while (path.size() < 2048) path += "/0123456789-abcdefghijklmnopqrstuvwxyz";
  path.resize(2048);
  return path;
}

RobotsRules parsed(std::string_view file) {
  static const auto root = zelqor::url::Url::parse("https://shop.example.com/").value();
  return zelqor::crawler::parse_robots_txt(file, root, "zelqor/0.1");
}

void BM_Check(benchmark::State& state, std::string file, std::string path, bool expected) {
  const RobotsRules rules = parsed(file);
  const RobotsMatcher matcher(rules);
  if (matcher.allowed(path) != expected) {
    state.SkipWithError("the path's decision is not the one the shape is built for");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher.allowed(path));
  }
  state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024.0;
  state.counters["allow_rules"] = static_cast<double>(rules.allow.size());
}

// Heap bytes in use, to measure what the prepared rules hold.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_Prepare(benchmark::State& state, std::string file) {
  const std::size_t before_rules = heap_in_use();
  const RobotsRules rules = parsed(file);
  state.counters["rules_KiB"] = static_cast<double>(heap_in_use() - before_rules) / 1024.0;
  for (auto _ : state) {
    RobotsMatcher matcher(rules);
    benchmark::DoNotOptimize(matcher);
  }
  const std::size_t before = heap_in_use();
  std::optional<RobotsMatcher> kept(rules);
  state.counters["held_KiB"] = static_cast<double>(heap_in_use() - before) / 1024.0;
}

BENCHMARK_CAPTURE(BM_Check, repeated_rule, repeated_rule_file(), long_path(), false)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Check, distinct_wildcards, distinct_wildcards_file(), long_path(), false)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Check, distinct_wildcards_every_byte, distinct_wildcards_file(), long_path_of_every_byte(), false)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Check, own_bytes, own_bytes_file(), ab_path(), false)->Repetitions(7)->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Check, distinct_prefixes, distinct_prefixes_file(), long_path(), false)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Check, ordinary, std::string(kOrdinaryFile), std::string("/products/blue-widget-2000"), true)
    ->Repetitions(7)
    ->ReportAggregatesOnly();

BENCHMARK_CAPTURE(BM_Prepare, repeated_rule, repeated_rule_file())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Prepare, distinct_wildcards, distinct_wildcards_file())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Prepare, own_bytes, own_bytes_file())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Prepare, distinct_prefixes, distinct_prefixes_file())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_Prepare, ordinary, std::string(kOrdinaryFile))->Repetitions(7)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
