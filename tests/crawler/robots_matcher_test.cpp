#include "crawler/robots_matcher.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/robots_reference.hpp"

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
      // A piece found only by falling back within a partial match.
      {"/*aab", "/aaab", true},
      {"/*abac$", "/xababac", true},
      {"/a*bc", "/abc", true},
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

TEST(RobotsRuleMatches, FindsAPieceAtAnyDistance) {
  // The search looks for a piece's first byte in more than one way, depending on how far it is.
  for (std::size_t distance = 0; distance < 40; ++distance) {
    SCOPED_TRACE("distance " + std::to_string(distance));
    const std::string between(distance, 'a');
    EXPECT_TRUE(robots_rule_matches("/*xy", "/" + between + "xy"));
    EXPECT_TRUE(robots_rule_matches("/*x*y$", "/" + between + "xay"));
    EXPECT_FALSE(robots_rule_matches("/*xy", "/" + between + "x"));
    EXPECT_FALSE(robots_rule_matches("/*xy", "/" + between + "xaxa"));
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

TEST(RobotsMatcher, LongestMatchWinsAndTiesAllow) {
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
      // A pattern written twice decides by its longest copy, whichever comes first.
      {"allow copy with more bytes", {{"/p/", "/p/  "}, {"/p/x"}}, "/p/x/y", true},
      {"disallow copy with more bytes", {{"/p/x"}, {"  /p/", "/p/"}}, "/p/x", false},
      {"copies in both lists tie", {{"/p", "/p"}, {"/p", "/p"}}, "/p", true},
      // Longest first, whatever the file order; an equal allow after longer misses still counts.
      {"longest disallow written last", {{"/p/x"}, {"/p", "/p/x/y"}}, "/p/x/y/z", false},
      {"equal allow after longer misses", {{"/nomatch", "/other/", "/p/*"}, {"/p/x"}}, "/p/x", true},
      {"shorter allow after an equal miss", {{"/q/x", "/p/"}, {"/p/x"}}, "/p/x", false},
      // Blank patterns never match, however many bytes they were stored with.
      {"blank allow longer than the disallow", {{"     "}, {"/"}}, "/a", false},
      {"blank and real disallow", {{"/a"}, {"", "   ", "/a/"}}, "/a/b", false},
      // "$" alone matches only the empty path; "/$" only the root.
      {"dollar alone on the empty path", {{}, {"$"}}, "", false},
      {"dollar alone on the root", {{}, {"$"}}, "/", true},
      {"only the root allowed: root", {{"/$"}, {"/"}}, "/", true},
      {"only the root allowed: page", {{"/$"}, {"/"}}, "/a", false},
      // Anchored and unanchored wildcards.
      {"anchored wildcard matches", {{"/"}, {"/*.pdf$"}}, "/a/b.pdf", false},
      {"anchored wildcard past the end", {{"/"}, {"/*.pdf$"}}, "/a.pdf.html", true},
      {"unanchored wildcard inside", {{}, {"/*/private"}}, "/a/private/b", false},
      {"unanchored wildcard missing", {{}, {"/*/private"}}, "/a/public/b", true},
      {"star before the dollar asks nothing", {{}, {"/a*$"}}, "/abc", false},
      {"allow wildcard outranks", {{"/*a*b$"}, {"/"}}, "/xaxb", true},
      {"allow wildcard anchored miss", {{"/*a*b$"}, {"/"}}, "/xaxbx", false},
      // The literal prefix before the first star, and the anchored suffix, reject alone.
      {"prefix rejects an anchored pattern", {{}, {"/a*b$"}}, "/xab", true},
      {"prefix accepts an anchored pattern", {{}, {"/a*b$"}}, "/axb", false},
      {"prefix rejects an unanchored pattern", {{}, {"/shop*x"}}, "/shoe/x", true},
      {"suffix may not overlap the prefix", {{}, {"/ab*ba$"}}, "/aba", true},
      {"suffix may not overlap a middle piece", {{}, {"/*ab*ba$"}}, "/xaba", true},
      {"suffix after a middle piece", {{}, {"/*ab*ba$"}}, "/xabba", false},
      {"anchored literal is the whole path", {{}, {"/private$"}}, "/private/x", true},
      // A byte the path lacks rejects without a search; the path's bytes are all of its bytes,
      // whichever pattern asked for them first.
      {"a byte the path lacks", {{}, {"/*q"}}, "/abc", true},
      {"bytes past another pattern's suffix", {{}, {"/*x*yz$", "/*z"}}, "/ayz", false},
      {"non-ASCII bytes", {{}, {"/*\xC3\xA9t\xC3\xA9"}}, "/\xC3\xA9t\xC3\xA9", false},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(test_support::reference_allowed(c.rules.allow, c.rules.disallow, c.path), c.allowed);
    EXPECT_EQ(RobotsMatcher(c.rules).allowed(c.path), c.allowed);
  }
}

// Bytes that make stars, anchors, overlaps and trimming matter within a few characters.
std::string random_text(std::mt19937& random, std::string_view alphabet, std::size_t max_length) {
  std::string text(random() % (max_length + 1), ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

// A pattern likely to match `path`: a beginning of it with some runs of bytes starred out, and
// sometimes anchored at its end.
std::string pattern_from(std::mt19937& random, std::string_view path) {
  std::string pattern;
  const std::size_t end = random() % 2 == 0 ? path.size() : random() % (path.size() + 1);
  for (std::size_t i = 0; i < end;) {
    if (random() % 4 == 0) {
      pattern += '*';
      i += random() % 3;
    } else {
      pattern += path[i++];
    }
  }
  if (end == path.size() && random() % 2 == 0) pattern += '$';
  return pattern;
}

std::string describe(const RobotsRules& rules, const std::string& path) {
  std::string text;
  for (const std::string& pattern : rules.allow) text += "Allow: '" + pattern + "'\n";
  for (const std::string& pattern : rules.disallow) text += "Disallow: '" + pattern + "'\n";
  return text + "path '" + path + "'";
}

TEST(RobotsMatcher, DecidesAsTheReferenceOnRandomRuleSets) {
  std::mt19937 random(20240611);
  constexpr int kRuleSets = 4000;
  constexpr int kPathsPerSet = 8;
  for (int set = 0; set < kRuleSets; ++set) {
    std::vector<std::string> paths;
    for (int p = 0; p < kPathsPerSet; ++p) paths.push_back(random_text(random, "aabbc/$*", 10));
    RobotsRules rules;
    std::vector<std::string> written;  // earlier patterns, copied now and then as duplicates
    for (std::vector<std::string>* list : {&rules.allow, &rules.disallow}) {
      const std::size_t count = random() % 5;
      for (std::size_t i = 0; i < count; ++i) {
        std::string pattern;
        const std::size_t kind = random() % 4;
        if (kind == 0 && !written.empty()) {
          pattern = written[random() % written.size()];
          if (random() % 2 == 0) pattern += std::string(random() % 3, ' ');
        } else if (kind == 1) {
          pattern = pattern_from(random, paths[random() % paths.size()]);
        } else {
          pattern = random_text(random, "aabc/*$", 6);
          if (random() % 8 == 0) pattern = " " + pattern;
        }
        written.push_back(pattern);
        list->push_back(pattern);
      }
    }
    const RobotsMatcher matcher(rules);
    for (const std::string& path : paths) {
      ASSERT_EQ(matcher.allowed(path), test_support::reference_allowed(rules.allow, rules.disallow, path))
          << describe(rules, path);
      for (const std::string& pattern : written) {
        ASSERT_EQ(robots_rule_matches(pattern, path), test_support::reference_matches(pattern, path))
            << "pattern '" << pattern << "' path '" << path << "'";
      }
    }
  }
}

}  // namespace
}  // namespace zelqor::crawler
