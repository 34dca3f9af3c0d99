// Reading a stored RunEvidence text back, strictly: every key required, each value within its
// type's range.

#include "audit/run_evidence.hpp"

#include "base/json_reader.hpp"

namespace zelqor::audit {
namespace {

// Maps each AuthorityPage key to its member and names the reader that checks the value. json::u8
// keeps authority within 0–255, so a stored 300 fails to read instead of wrapping.
constexpr auto kAuthorityPage = json::record<AuthorityPage>(
    "struct AuthorityPage",
    json::field("url", &AuthorityPage::url, json::string),
    json::field("authority", &AuthorityPage::authority, json::u8),
    json::field("inbound_links", &AuthorityPage::inbound_links, json::u32),
    json::field("depth", &AuthorityPage::depth, json::u32));

// Lists every RunEvidence field in the struct's order, the order in which the array form of the
// stored text gives its values. A stored array therefore starts with run_id and ends with the
// authority pages, each read through kAuthorityPage.
constexpr auto kRunEvidence = json::record<RunEvidence>(
    "struct RunEvidence",
    json::field("run_id", &RunEvidence::run_id, json::i64),
    json::field("pages_crawled", &RunEvidence::pages_crawled, json::u32),
    json::field("pages_failed", &RunEvidence::pages_failed, json::u32),
    json::field("indexable_pages", &RunEvidence::indexable_pages, json::u32),
    json::field("max_depth", &RunEvidence::max_depth, json::u32),
    json::field("average_response_ms", &RunEvidence::average_response_ms, json::u64),
    json::field("sitemap_found", &RunEvidence::sitemap_found, json::boolean),
    json::field("sitemap_robots_declared", &RunEvidence::sitemap_robots_declared, json::boolean),
    json::field("sitemap_urls", &RunEvidence::sitemap_urls, json::u32),
    json::field("sitemap_limited", &RunEvidence::sitemap_limited, json::boolean),
    json::field("sitemap_coverage_percent", &RunEvidence::sitemap_coverage_percent, json::u8),
    json::field("canonical_coverage_percent", &RunEvidence::canonical_coverage_percent, json::u8),
    json::field("canonical_clusters", &RunEvidence::canonical_clusters, json::u32),
    json::field("canonical_conflicts", &RunEvidence::canonical_conflicts, json::u32),
    json::field("duplicate_title_groups", &RunEvidence::duplicate_title_groups, json::u32),
    json::field("duplicate_content_groups", &RunEvidence::duplicate_content_groups, json::u32),
    json::field("orphan_pages", &RunEvidence::orphan_pages, json::u32),
    json::field("client_render_risk_pages", &RunEvidence::client_render_risk_pages, json::u32),
    json::field("crawl_budget_reached", &RunEvidence::crawl_budget_reached, json::boolean),
    json::field("top_authority_pages", &RunEvidence::top_authority_pages,
                json::list(kAuthorityPage)));

}  // namespace

// All checking is done by json::read_text against kRunEvidence. The result holds either the filled
// record or the reader's error for the first value that does not fit.
json::ReadResult<RunEvidence> read_run_evidence(std::string_view text) {
  return json::read_text(text, kRunEvidence);
}

}  // namespace zelqor::audit
