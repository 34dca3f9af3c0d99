#pragma once

// The site-level evidence of one finished run, stored as compact JSON text in the run_evidence
// table's summary column and shown in the page's evidence panel.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_error.hpp"
#include "base/result.hpp"

namespace zelqor::audit {

// One of the pages with the most internal authority.
struct AuthorityPage {
  std::string url;  // final URL, else requested URL
  std::uint8_t authority = 0;  // 0-100
  std::uint32_t inbound_links = 0;
  std::uint32_t depth = 0;

  friend bool operator==(const AuthorityPage&, const AuthorityPage&) = default;
};

// Fields in JSON key order.
struct RunEvidence {
  std::int64_t run_id = 0;
  std::uint32_t pages_crawled = 0;
  std::uint32_t pages_failed = 0;
  std::uint32_t indexable_pages = 0;
  std::uint32_t max_depth = 0;
  std::uint64_t average_response_ms = 0;
  bool sitemap_found = false;
  bool sitemap_robots_declared = false;
  std::uint32_t sitemap_urls = 0;
  bool sitemap_limited = false;
  std::uint8_t sitemap_coverage_percent = 0;    // 0-100
  std::uint8_t canonical_coverage_percent = 0;  // 0-100
  std::uint32_t canonical_clusters = 0;
  std::uint32_t canonical_conflicts = 0;
  std::uint32_t duplicate_title_groups = 0;
  std::uint32_t duplicate_content_groups = 0;
  std::uint32_t orphan_pages = 0;
  std::uint32_t client_render_risk_pages = 0;
  bool crawl_budget_reached = false;
  std::vector<AuthorityPage> top_authority_pages;  // at most 5, best first

  friend bool operator==(const RunEvidence&, const RunEvidence&) = default;
};

// The record as a JSON value, every key present, in field order.
nlohmann::ordered_json run_evidence_json(const RunEvidence& evidence);

// Compact JSON text of a value; a writer failure (text that is not valid UTF-8) becomes a
// Database error carrying the writer's message.
Result<std::string> evidence_json_or_error(const nlohmann::ordered_json& value);

// The stored text of the record.
Result<std::string> evidence_json(const RunEvidence& evidence);

// Reads a stored text back: an object (keys in any order, all required, unknown keys skipped) or
// an array of the values in field order, each within its type's range.
json::ReadResult<RunEvidence> read_run_evidence(std::string_view text);

}  // namespace zelqor::audit
