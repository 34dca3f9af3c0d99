/*
 * Turns a run's RunEvidence into compact JSON text for storage. run_evidence_json writes every
 * field under its key in declaration order, with the authority pages as an array of objects.
 * evidence_json_or_error serialises any value and turns a writer exception into a Result error,
 * and evidence_json chains the two.
 */
#include "audit/run_evidence.hpp"

namespace zelqor::audit {
namespace {

// The keys are the AuthorityPage member names, the same names the reader's kAuthorityPage expects.
nlohmann::ordered_json authority_page_json(const AuthorityPage& page) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["url"] = page.url;
  json["authority"] = page.authority;
  json["inbound_links"] = page.inbound_links;
  json["depth"] = page.depth;
  return json;
}

}  // namespace

// ordered_json keeps keys in insertion order, so the text follows the struct's field order. An
// empty top_authority_pages still yields an empty array, so every key is present.
nlohmann::ordered_json run_evidence_json(const RunEvidence& e) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["run_id"] = e.run_id;
  json["pages_crawled"] = e.pages_crawled;
  json["pages_failed"] = e.pages_failed;
  json["indexable_pages"] = e.indexable_pages;
  json["max_depth"] = e.max_depth;
  json["average_response_ms"] = e.average_response_ms;
  json["sitemap_found"] = e.sitemap_found;
  json["sitemap_robots_declared"] = e.sitemap_robots_declared;
  json["sitemap_urls"] = e.sitemap_urls;
  json["sitemap_limited"] = e.sitemap_limited;
  json["sitemap_coverage_percent"] = e.sitemap_coverage_percent;
  json["canonical_coverage_percent"] = e.canonical_coverage_percent;
  json["canonical_clusters"] = e.canonical_clusters;
  json["canonical_conflicts"] = e.canonical_conflicts;
  json["duplicate_title_groups"] = e.duplicate_title_groups;
  json["duplicate_content_groups"] = e.duplicate_content_groups;
  json["orphan_pages"] = e.orphan_pages;
  json["client_render_risk_pages"] = e.client_render_risk_pages;
  json["crawl_budget_reached"] = e.crawl_budget_reached;
  nlohmann::ordered_json pages = nlohmann::ordered_json::array();
  for (const AuthorityPage& page : e.top_authority_pages) {
    pages.push_back(authority_page_json(page));
  }
  json["top_authority_pages"] = std::move(pages);
  return json;
}

// The catch keeps a writer exception from escaping the function and turns its message into a
// Database error.
Result<std::string> evidence_json_or_error(const nlohmann::ordered_json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::ordered_json::exception& error) {
    return AppError::database(error.what());
  }
}

Result<std::string> evidence_json(const RunEvidence& evidence) {
  return evidence_json_or_error(run_evidence_json(evidence));
}

}  // namespace zelqor::audit
