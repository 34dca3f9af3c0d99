#include "audit/audit_mode.hpp"

#include <gtest/gtest.h>

namespace zelqor::audit {
namespace {

TEST(AuditModeWriter, WritesCompactTextInKeyOrder) {
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::SingleUrl{}}), "\"SingleUrl\"");
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::SiteCrawl{50}}),
            R"({"SiteCrawl":{"max_pages":50}})");
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::SiteCrawl{4'294'967'295U}}),
            R"({"SiteCrawl":{"max_pages":4294967295}})");
  EXPECT_EQ(audit_mode_json_text(
                AuditMode{AuditMode::Competitor{{"https://a.example/", "b \"c\""}, 10}}),
            R"({"Competitor":{"competitors":["https://a.example/","b \"c\""],"max_pages_each":10}})");
  EXPECT_EQ(audit_mode_json_text(AuditMode{AuditMode::Competitor{{}, 0}}),
            R"({"Competitor":{"competitors":[],"max_pages_each":0}})");
}

}  // namespace
}  // namespace zelqor::audit
