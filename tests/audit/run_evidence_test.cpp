#include "audit/run_evidence.hpp"

#include <gtest/gtest.h>

namespace zelqor::audit {
namespace {

RunEvidence sample_evidence() {
  return RunEvidence{
      .run_id = 42,
      .pages_crawled = 12,
      .pages_failed = 1,
      .indexable_pages = 10,
      .max_depth = 3,
      .average_response_ms = 250,
      .sitemap_found = true,
      .sitemap_robots_declared = false,
      .sitemap_urls = 20,
      .sitemap_limited = false,
      .sitemap_coverage_percent = 80,
      .canonical_coverage_percent = 100,
      .canonical_clusters = 1,
      .canonical_conflicts = 2,
      .duplicate_title_groups = 3,
      .duplicate_content_groups = 4,
      .orphan_pages = 5,
      .client_render_risk_pages = 6,
      .crawl_budget_reached = true,
      .top_authority_pages = {{"https://a.example/", 100, 9, 0},
                              {"https://a.example/\"q\"", 55, 2, 1}},
  };
}

constexpr const char* kSampleText =
    R"({"run_id":42,"pages_crawled":12,"pages_failed":1,"indexable_pages":10,"max_depth":3,)"
    R"("average_response_ms":250,"sitemap_found":true,"sitemap_robots_declared":false,)"
    R"("sitemap_urls":20,"sitemap_limited":false,"sitemap_coverage_percent":80,)"
    R"("canonical_coverage_percent":100,"canonical_clusters":1,"canonical_conflicts":2,)"
    R"("duplicate_title_groups":3,"duplicate_content_groups":4,"orphan_pages":5,)"
    R"("client_render_risk_pages":6,"crawl_budget_reached":true,"top_authority_pages":[)"
    R"({"url":"https://a.example/","authority":100,"inbound_links":9,"depth":0},)"
    R"({"url":"https://a.example/\"q\"","authority":55,"inbound_links":2,"depth":1}]})";

TEST(RunEvidenceWriter, WritesEveryKeyInOrderCompactly) {
  const auto text = evidence_json(sample_evidence());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, kSampleText);
}

TEST(RunEvidenceWriter, AnEmptyAuthorityListIsStillWritten) {
  RunEvidence evidence;
  evidence.run_id = -1;
  const auto text = evidence_json(evidence);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"run_id":-1,"pages_crawled":0,"pages_failed":0,"indexable_pages":0,"max_depth":0,)"
            R"("average_response_ms":0,"sitemap_found":false,"sitemap_robots_declared":false,)"
            R"("sitemap_urls":0,"sitemap_limited":false,"sitemap_coverage_percent":0,)"
            R"("canonical_coverage_percent":0,"canonical_clusters":0,"canonical_conflicts":0,)"
            R"("duplicate_title_groups":0,"duplicate_content_groups":0,"orphan_pages":0,)"
            R"("client_render_risk_pages":0,"crawl_budget_reached":false,"top_authority_pages":[]})");
}

TEST(RunEvidenceWriter, AWriterFailureBecomesADatabaseError) {
  RunEvidence evidence;
  evidence.top_authority_pages = {{"https://a.example/\xff", 1, 1, 1}};
  const auto text = evidence_json(evidence);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind(), ErrorKind::Database);
  EXPECT_NE(text.error().message().find("UTF-8"), std::string::npos) << text.error().message();
}

}  // namespace
}  // namespace zelqor::audit
