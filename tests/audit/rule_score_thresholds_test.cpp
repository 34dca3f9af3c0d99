// The page rules and the page scores judge slow responses, oversized pages, title lengths and
// thin content by the same thresholds: on either side of each one, the rule fires exactly when
// the score marks the page down for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "audit/page_findings.hpp"
#include "audit/page_fixtures.hpp"
#include "audit/page_scoring.hpp"

namespace zelqor::audit {
namespace {

using testing::clean_fixture;
using testing::FetchedFixture;
using testing::words;

bool fires(const FetchedFixture& fixture, std::string_view code) {
  const std::vector<Finding> findings = page_findings(fixture.finding_input());
  return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) { return f.code == code; });
}

struct SharedThreshold {
  const char* code;
  std::function<void(FetchedFixture&, bool beyond)> place;  // at the threshold, or one step beyond
  std::function<int(const ScoreBreakdown&)> score;
};

TEST(RulesAndScores, MarkThePageDownOnTheSameSideOfEachThreshold) {
  const auto seo_technical = [](const ScoreBreakdown& b) { return int{b.seo_technical}; };
  const auto extractability = [](const ScoreBreakdown& b) { return int{b.generative_extractability}; };
  const SharedThreshold thresholds[] = {
      {"RESPONSE_SLOW", [](FetchedFixture& f, bool beyond) { f.response_ms = beyond ? 3001 : 3000; }, seo_technical},
      {"HTML_OVERSIZED", [](FetchedFixture& f, bool beyond) { f.html_bytes = beyond ? 1'500'001 : 1'500'000; },
       seo_technical},
      {"TITLE_LENGTH", [](FetchedFixture& f, bool beyond) { f.page.title = std::string(beyond ? 71 : 70, 't'); },
       seo_technical},
      {"TITLE_LENGTH", [](FetchedFixture& f, bool beyond) { f.page.title = std::string(beyond ? 9 : 10, 't'); },
       seo_technical},
      {"CONTENT_THIN", [](FetchedFixture& f, bool beyond) { f.page.body_text = words(beyond ? 299 : 300); },
       extractability},
      {"ENTITY_CONTEXT_LIMITED", [](FetchedFixture& f, bool beyond) { f.page.body_text = words(beyond ? 299 : 300); },
       extractability},
  };
  for (const SharedThreshold& threshold : thresholds) {
    FetchedFixture at = clean_fixture();
    FetchedFixture beyond = clean_fixture();
    threshold.place(at, false);
    threshold.place(beyond, true);
    EXPECT_FALSE(fires(at, threshold.code)) << threshold.code;
    EXPECT_TRUE(fires(beyond, threshold.code)) << threshold.code;
    EXPECT_LT(threshold.score(score_page(beyond.score_context())), threshold.score(score_page(at.score_context())))
        << threshold.code;
  }
}

}  // namespace
}  // namespace zelqor::audit
