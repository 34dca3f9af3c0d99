#include "crawler/robots_matcher.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelqor::crawler {
namespace {

struct MatchCase {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST(RobotsRuleMatches, FollowsWildcardAndAnchorRules) {
  const MatchCase cases[] = {
      // Plain patterns are prefixes.
      {"/private", "/private", true},
      {"/private", "/private/x", true},
      {"/private", "/privateer", true},
      {"/private", "/Private", false},
      {"/private", "/priv", false},
      // A final "$" anchors at the end of the path.
      {"/private$", "/private", true},
      {"/private$", "/private/x", false},
      {"/private$", "/privateer", false},
      // Wildcards: the last piece of an anchored pattern is placed at the end.
      {"/*.pdf$", "/a/b.pdf", true},
      {"/*.pdf$", "/a.pdf.pdf", true},
      {"/*.pdf$", "/a.pdfx", false},
      {"/*.pdf$", "/.pdf", true},
      {"/a*b$", "/abxb", true},
      {"/a*b$", "/ab", true},
      {"/a*b$", "/abx", false},
      // The last piece may not overlap the pieces before it.
      {"/ab*ba$", "/aba", false},
      {"/ab*ba$", "/abba", true},
      {"/a*b*c", "/xaybzc", false},
      {"/*a*b*c", "/xaybzc", true},
      {"/*a*b*c", "/xcybza", false},
      // Stars and anchors at the edges.
      {"*", "/anything", true},
      {"*", "", true},
      {"/", "/anything", true},
      {"**", "/x", true},
      {"/x**y", "/x-y", true},
      {"/x*$", "/x/any", true},
      {"*$", "/whatever", true},
      {"$", "", true},
      {"$", "/", false},
      // A "$" that is not last is an ordinary character.
      {"/a$b", "/a$b/c", true},
      {"/a$b", "/ab", false},
      {"/a$$", "/a$", true},
      {"/a$$", "/a$x", false},
      // Blank patterns never match; patterns are trimmed.
      {"", "/", false},
      {"   ", "/", false},
      {"  /p  ", "/p/x", true},
      // No percent-decoding: bytes compare as written.
      {"/%7Euser", "/~user", false},
      {"/%7Euser", "/%7Euser/x", true},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "' path '" + c.path + "'");
    EXPECT_EQ(robots_rule_matches(c.pattern, c.path), c.matches);
  }
}

TEST(RobotsRuleMatches, HostilePatternsFinishWithTheRightAnswer) {
  // Many stars over a path of repeated bytes: a backtracking matcher needs exponential time here.
  std::string pattern = "/";
  for (int i = 0; i < 2000; ++i) pattern += "a*";
  pattern += "b$";
  std::string path = "/" + std::string(20000, 'a');
  EXPECT_FALSE(robots_rule_matches(pattern, path));
  EXPECT_TRUE(robots_rule_matches(pattern, path + "b"));

  // A long piece that almost matches everywhere: a naive substring search is quadratic here.
  std::string piece = std::string(5000, 'a') + "b";
  std::string long_path = "/" + std::string(100000, 'a');
  EXPECT_FALSE(robots_rule_matches("/*" + piece, long_path));
  EXPECT_TRUE(robots_rule_matches("/*" + piece, long_path + "b"));
}

struct DecisionCase {
  const char* name;
  RobotsRules rules;
  const char* path;
  bool allowed;
};

TEST(RobotsPathAllowed, LongestMatchWinsAndTiesAllow) {
  const DecisionCase cases[] = {
      {"no rules", {}, "/p/x", true},
      {"longer disallow", {{"/p"}, {"/p/"}}, "/p/x", false},
      {"longer allow restores", {{"/p", "/p/x"}, {"/p/"}}, "/p/x", true},
      {"equal lengths allow", {{"/p/"}, {"/p/"}}, "/p/x", true},
      {"allow with more detail", {{"/shop/public"}, {"/shop"}}, "/shop/public/item", true},
      {"disallow everything", {{}, {"/"}}, "/a", false},
      {"empty disallow never matches", {{}, {""}}, "/a", true},
      {"wildcards count in the length", {{"/a"}, {"/*.pdf"}}, "/a.pdf", false},
      {"anchor counts in the length", {{"/a.pdf"}, {"/a.pdf$"}}, "/a.pdf", false},
      {"non-matching disallow", {{}, {"/private"}}, "/public", true},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(robots_path_allowed(c.rules, c.path), c.allowed);
  }
}

}  // namespace
}  // namespace zelqor::crawler
