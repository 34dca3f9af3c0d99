// Feeds arbitrary bytes to the robots.txt parser, and splits them into a pattern and a path for
// the matcher; the matcher's answers and the decision of the rules prepared once are checked
// against a plain dynamic-programming matcher.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "crawler/robots_matcher.hpp"
#include "crawler/robots_rules.hpp"
#include "support/robots_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const url::Url root = url::Url::parse("https://example.com/").value();
  const crawler::RobotsRules rules = crawler::parse_robots_txt(text::decode_utf8_lossy(input), root, "zelqor/0.1");
  const crawler::RobotsMatcher matcher(rules);
  const auto check_decision = [&](std::string_view path) {
    if (matcher.allowed(path) != test_support::reference_allowed(rules.allow, rules.disallow, path)) std::abort();
  };
  check_decision("/some/path");

  const std::size_t split = input.find('\n');
  if (split != std::string_view::npos) {
    const std::string_view pattern = input.substr(0, split);
    const std::string_view path = input.substr(split + 1);
    if (crawler::robots_rule_matches(pattern, path) != test_support::reference_matches(pattern, path)) std::abort();
    check_decision(path);
  }
  return 0;
}
