/*
 * Tests parse_robots_txt with a table of robots.txt texts and user-agents. Each text is parsed
 * against a fixed root, and the resulting allow and disallow lists are compared in file order. The
 * cases fix how groups are chosen: a user-agent token must appear in the agent, ignoring ASCII
 * case, and the longest matching token wins. Groups that tie on score merge, and a longer match
 * discards earlier best groups. A second test checks that Sitemap lines are collected wherever
 * they appear, resolved against the root, with an unparsable one dropped.
 */
#include "crawler/robots_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelqor::crawler {
namespace {

using Texts = std::vector<std::string>;

// Parses with a default agent of "zelqor/0.1". The root is a function-local static, so it is
// parsed once on the first call and shared by every later call.
RobotsRules parse(const std::string& text, const std::string& agent = "zelqor/0.1") {
  static const url::Url root = url::Url::parse("https://example.com/").value();
  return parse_robots_txt(text, root, agent);
}

// One table row: the expected allow and disallow texts are listed in the order the file gives
// them.
struct GroupCase {
  const char* name;
  const char* file;
  const char* agent;
  Texts allow;
  Texts disallow;
};

TEST(ParseRobotsTxt, ChoosesAndMergesTheBestScoringGroups) {
  // Among the rows: an empty Disallow still yields an empty-string entry. Values lose surrounding
  // spaces but keep case and inner spaces. Key names ignore case and a space before the colon.
  // "zelqor/0.1-extended" cannot match "zelqor/0.1", because the token would have to occur inside
  // the agent.
  const GroupCase cases[] = {
      {"rules before any user-agent are ignored", "Disallow: /early\nUser-agent: *\nDisallow: /late\n", "zelqor/0.1",
       {}, {"/late"}},
      {"product token beats star in the same group", "User-agent: *\nUser-agent: zelqor\nDisallow: /z\n",
       "zelqor/0.1", {}, {"/z"}},
      {"two star groups merge", "User-agent: *\nDisallow: /a\n\nUser-agent: *\nAllow: /b\nDisallow: /c\n",
       "zelqor/0.1", {"/b"}, {"/a", "/c"}},
      {"a longer token replaces earlier best groups",
       "User-agent: *\nDisallow: /a\nUser-agent: *\nDisallow: /b\nUser-agent: zelq\nDisallow: /c\n"
       "User-agent: zelqor\nDisallow: /d\nUser-agent: zel\nDisallow: /e\n",
       "zelqor/0.1", {}, {"/d"}},
      {"a token longer than the agent never matches", "User-agent: zelqor/0.1-extended\nDisallow: /x\n",
       "zelqor/0.1", {}, {}},
      {"tokens and agent compare ignoring ASCII case", "User-Agent: ZelQor\nDisallow: /X\n", "ZELQOR/0.1", {},
       {"/X"}},
      {"consecutive user-agents share rules; a user-agent after rules starts a group",
       "User-agent: other\nUser-agent: zelqor\nDisallow: /shared\nUser-agent: other\nDisallow: /other\n",
       "zelqor/0.1", {}, {"/shared"}},
      {"no applicable group", "User-agent: googlebot\nDisallow: /\n", "zelqor/0.1", {}, {}},
      {"a token found anywhere in the agent applies, not only at its start",
       "User-agent: *\nDisallow: /all\nUser-agent: auditbot\nDisallow: /bots\n", "Mozilla/5.0 (compatible; auditbot/2)",
       {}, {"/bots"}},
      {"comments, blanks, CR and unknown keys", "# hi\r\nUSER-AGENT : * # all\r\nCrawl-delay: 5\r\n"
       "Disallow:\r\nAllow:  /Keep Case  \r\nnonsense line\r\n",
       "zelqor/0.1", {"/Keep Case"}, {""}},
      {"an empty token matches nothing", "User-agent:\nDisallow: /x\n", "zelqor/0.1", {}, {}},
  };
  for (const GroupCase& c : cases) {
    // Tags any failure in this iteration with the row's name, so a failing case can be told apart.
    SCOPED_TRACE(c.name);
    RobotsRules rules = parse(c.file, c.agent);
    EXPECT_EQ(rules.allow, c.allow);
    EXPECT_EQ(rules.disallow, c.disallow);
  }
}

TEST(ParseRobotsTxt, CollectsEverySitemapLine) {
  RobotsRules rules = parse(
      "Sitemap: /early.xml\n"
      "User-agent: *\n"
      "Disallow: /\n"
      "sitemap: https://cdn.other.test/map.xml\n"
      "Sitemap: http://[broken\n"
      "SITEMAP: maps/b.xml # comment\n");
  Texts urls;
  for (const auto& url : rules.sitemaps) urls.push_back(url.href());
  EXPECT_EQ(urls, (Texts{"https://example.com/early.xml", "https://cdn.other.test/map.xml",
                         "https://example.com/maps/b.xml"}));
}

}  // namespace
}  // namespace zelqor::crawler
