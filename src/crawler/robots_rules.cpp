/*
 * Reads robots.txt line by line into groups of User-agent tokens with their Allow and Disallow
 * rules, and collects every Sitemap line whatever group it falls in. Each group is then scored
 * against the lower-cased agent, and the rules of every group sharing the best score are merged in
 * file order into the allow and disallow lists.
 */
#include "crawler/robots_rules.hpp"

#include <cstddef>
#include <optional>
#include <utility>

#include "base/text.hpp"
#include "crawler/ascii.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::crawler {
namespace {

struct RobotsRule {
  bool allow;
  std::string pattern;
};

struct RobotsGroup {
  std::vector<std::string> tokens;  // lower-cased user-agent values
  std::vector<RobotsRule> rules;
};

// How well a group names our agent: "*" scores 0, another token its length when our agent
// contains it; a group none of whose tokens match does not apply.
std::optional<std::size_t> group_score(const RobotsGroup& group, std::string_view agent) {
  // The best of the group's tokens counts: a group naming both "*" and "zelqorbot" scores 9 for
  // agent "zelqorbot/1.0".
  std::optional<std::size_t> best;
  for (const std::string& token : group.tokens) {
    std::optional<std::size_t> score;
    if (token == "*") {
      score = 0;
    } else if (!token.empty() && agent.find(token) != std::string_view::npos) {
      score = token.size();
    }
    if (score && (!best || *score > *best)) best = score;
  }
  return best;
}

}  // namespace

RobotsRules parse_robots_txt(std::string_view text, const url::Url& site_root, std::string_view user_agent) {
  const std::string agent = ascii_lowercase(user_agent);
  RobotsRules result;
  std::vector<RobotsGroup> groups;
  RobotsGroup current;

  std::size_t line_start = 0;
  // Also runs once past a final newline; that empty line has no colon and is skipped.
  while (line_start <= text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;

    // The comment is cut before the colon is sought, so a "#" inside a value ends the value there.
    line = text::trim(line.substr(0, line.find('#')));
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string key = ascii_lowercase(text::trim(line.substr(0, colon)));
    const std::string_view value = text::trim(line.substr(colon + 1));

    if (key == "user-agent") {
      // Consecutive User-agent lines share one group; a User-agent line after a rule starts the
      // next group.
      if (!current.rules.empty()) groups.push_back(std::exchange(current, {}));
      current.tokens.push_back(ascii_lowercase(value));
    } else if (key == "allow" || key == "disallow") {
      // Rules before any User-agent line belong to no group and are dropped.
      if (!current.tokens.empty()) current.rules.push_back({key == "allow", std::string(value)});
    } else if (key == "sitemap") {
      if (auto url = absolute_or_relative_url(value, site_root)) result.sitemaps.push_back(std::move(*url));
    }
  }
  if (!current.tokens.empty()) groups.push_back(std::move(current));

  std::optional<std::size_t> best_score;
  std::vector<const RobotsRule*> chosen;
  for (const RobotsGroup& group : groups) {
    std::optional<std::size_t> score = group_score(group, agent);
    if (!score || (best_score && *score < *best_score)) continue;
    // A higher score discards the rules gathered so far, while an equal score adds to them, so
    // same-scored groups merge.
    if (!best_score || *score > *best_score) {
      chosen.clear();
      best_score = score;
    }
    // These pointers stay valid because groups is not changed after parsing.
    for (const RobotsRule& rule : group.rules) chosen.push_back(&rule);
  }
  for (const RobotsRule* rule : chosen) {
    (rule->allow ? result.allow : result.disallow).push_back(rule->pattern);
  }
  return result;
}

}  // namespace zelqor::crawler
