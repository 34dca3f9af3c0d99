#include "audit/finding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawler/kept_text.hpp"

namespace zelqor::audit {
namespace {

constexpr RuleIdentity kRule{"SOME_RULE", FindingCategory::Seo, FindingSeverity::Warning, "A fixed headline"};
constexpr std::size_t kKept = crawler::kMaxKeptTextCodePoints;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(MakeFinding, HoldsEveryTextItQuotesToTheKeptLength) {
  const std::string long_text = repeated("\u00e9", kKept + 500);
  const std::string held = repeated("\u00e9", kKept) + "\u2026";
  const Finding finding = make_finding(kRule, long_text, long_text, long_text);
  EXPECT_EQ(finding.code, "SOME_RULE");
  EXPECT_EQ(finding.title, "A fixed headline");
  EXPECT_EQ(finding.detail, held);
  EXPECT_EQ(finding.recommendation, held);
  EXPECT_EQ(finding.evidence, held);

  // Texts within the length are kept as they are, and so is an absent evidence.
  const std::string at_length = repeated("x", kKept);
  const Finding short_one = make_finding(kRule, at_length, "r");
  EXPECT_EQ(short_one.detail, at_length);
  EXPECT_EQ(short_one.evidence, std::nullopt);
}

TEST(MakeFinding, AListKeepsEveryEntryAndHoldsEachOfItsLines) {
  // Twenty page URLs of a hundred characters make an evidence far longer than one kept text; a
  // group entry of several lines keeps each line up to the length on its own.
  std::vector<std::string> entries;
  for (int i = 0; i < 20; ++i) entries.push_back("https://site.example/" + std::to_string(100 + i) + repeated("p", 76));
  entries.push_back("\u201c" + repeated("t", kKept + 10) + "\u201d\nhttps://site.example/a");
  const Finding finding = make_finding(kRule, "d", "r", ListEvidence{"Summary: 21", "Entries", entries});

  std::string expected = "Summary: 21\n\nEntries:\n";
  for (int i = 0; i < 20; ++i) expected += entries[static_cast<std::size_t>(i)] + "\n";
  expected += "\u201c" + repeated("t", kKept - 1) + "\u2026\nhttps://site.example/a";
  EXPECT_EQ(finding.evidence, expected);

  // Without entries the evidence is the summary, held like any text.
  const std::vector<std::string> none;
  EXPECT_EQ(make_finding(kRule, "d", "r", ListEvidence{repeated("s", kKept + 1), "Entries", none}).evidence,
            repeated("s", kKept) + "\u2026");
}

}  // namespace
}  // namespace zelqor::audit
