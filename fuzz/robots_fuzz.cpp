// Feeds arbitrary bytes to the robots.txt parser, and splits them into a pattern and a path for
// the matcher, whose answer is checked against a plain dynamic-programming matcher.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "crawler/robots_matcher.hpp"
#include "crawler/robots_rules.hpp"

namespace {

// Slow but obviously right: "*" matches any run of bytes; the pattern must cover the whole path
// when anchored, and some prefix of it otherwise.
bool reference_matches(std::string_view pattern, std::string_view path) {
  pattern = zelqor::text::trim(pattern);
  if (pattern.empty()) return false;
  bool anchored = pattern.back() == '$';
  if (anchored) pattern.remove_suffix(1);
  // reachable[j]: the pattern read so far can end at path position j.
  std::vector<bool> reachable(path.size() + 1, false);
  reachable[0] = true;
  for (char c : pattern) {
    std::vector<bool> next(path.size() + 1, false);
    for (std::size_t j = 0; j <= path.size(); ++j) {
      if (!reachable[j]) continue;
      if (c == '*') {
        for (std::size_t k = j; k <= path.size(); ++k) next[k] = true;
        break;
      }
      if (j < path.size() && path[j] == c) next[j + 1] = true;
    }
    reachable = std::move(next);
  }
  if (anchored) return reachable[path.size()];
  for (bool end : reachable) {
    if (end) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const url::Url root = url::Url::parse("https://example.com/").value();
  const crawler::RobotsRules rules = crawler::parse_robots_txt(text::decode_utf8_lossy(input), root, "zelqor/0.1");
  crawler::robots_path_allowed(rules, "/some/path");

  const std::size_t split = input.find('\n');
  if (split != std::string_view::npos) {
    const std::string_view pattern = input.substr(0, split);
    const std::string_view path = input.substr(split + 1);
    if (crawler::robots_rule_matches(pattern, path) != reference_matches(pattern, path)) std::abort();
  }
  return 0;
}
