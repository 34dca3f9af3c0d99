// Reading an AuditMode: from the stored text of the runs table, and from the start_audit
// argument, which arrives already parsed.

#include "audit/audit_mode.hpp"

#include "base/json_reader.hpp"

namespace zelqor::audit {
namespace {

constexpr auto kSiteCrawlContent = json::record<AuditMode::SiteCrawl>(
    "struct variant AuditMode::SiteCrawl",
    json::field("max_pages", &AuditMode::SiteCrawl::max_pages, json::u32));

constexpr auto kCompetitorContent = json::record<AuditMode::Competitor>(
    "struct variant AuditMode::Competitor",
    json::field("competitors", &AuditMode::Competitor::competitors, json::list(json::string)),
    json::field("max_pages_each", &AuditMode::Competitor::max_pages_each, json::u32));

// The stored text accepts a variant's content as an object or as an array of its fields; the
// page's argument only as an object.
template <typename SiteCrawlReader, typename CompetitorReader>
auto mode_reader(SiteCrawlReader site_crawl, CompetitorReader competitor) {
  return json::variants<AuditMode>(json::unit("SingleUrl", AuditMode{AuditMode::SingleUrl{}}),
                                   json::with_content("SiteCrawl", site_crawl),
                                   json::with_content("Competitor", competitor));
}

}  // namespace

json::ReadResult<AuditMode> read_audit_mode_text(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document.ok()) {
    return fail(std::move(document).error());
  }
  const json::ValueRef root = document->root();
  if (root.kind() != json::Kind::String && root.kind() != json::Kind::Object) {
    return fail(root.error("expected value"));
  }
  return mode_reader(kSiteCrawlContent, kCompetitorContent).read(root);
}

json::ReadResult<AuditMode> read_audit_mode_argument(const nlohmann::json& value) {
  return json::read_json(value, mode_reader(kSiteCrawlContent.object_only(),
                                            kCompetitorContent.object_only()));
}

}  // namespace zelqor::audit
