/*
 * Checks the one-line status strings recorded while a run progresses: "crawling:" and "analyzing:"
 * followed by two decimal counts, and "failed:" followed by an error's text with line breaks
 * flattened.
 */
#include "audit/run_progress.hpp"

#include <gtest/gtest.h>

namespace zelqor::audit {
namespace {

TEST(RunProgress, CountsArePlainDecimal) {
  EXPECT_EQ(crawling_status(0, 1), "crawling:0:1");
  EXPECT_EQ(crawling_status(12, 1000), "crawling:12:1000");
  EXPECT_EQ(analyzing_status(0, 7), "analyzing:0:7");
  EXPECT_EQ(analyzing_status(7, 7), "analyzing:7:7");
  // The largest 32-bit counts are printed in full decimal.
  EXPECT_EQ(crawling_status(4'294'967'295U, 4'294'967'295U), "crawling:4294967295:4294967295");
}

TEST(RunProgress, FailureTextsStayOnOneLine) {
  // Each CR and each LF becomes a space on its own, so "\r\n" leaves two spaces. Tabs and other
  // characters are kept.
  EXPECT_EQ(failure_status_text("a\nb\r\nc"), "a b  c");
  EXPECT_EQ(failure_status_text("no: change\t"), "no: change\t");
  EXPECT_EQ(failed_status(AppError::crawl("Fetch failed:\ntimeout")),
            "failed:Crawl error: Fetch failed: timeout");
  EXPECT_EQ(failed_status(AppError::audit_not_found()), "failed:Audit not found");
}

}  // namespace
}  // namespace zelqor::audit
