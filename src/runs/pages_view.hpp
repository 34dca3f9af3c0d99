#pragma once

// The pages view of one run: every stored page with its fetch facts, link counts, scores and
// finding counts, and a summary of them (how many were scored, unavailable or need attention, the
// median overall score, the weakest and strongest page, and whether the run should be audited
// again).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/scores.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::runs {

// One page of a run, fields in JSON key order. Stored numbers are limited to the field's range.
struct PageRow {
  std::int64_t id = 0;
  std::int64_t run_id = 0;
  std::string url;
  std::optional<std::string> requested_url;
  std::optional<std::uint16_t> status_code;
  std::optional<std::string> fetch_error;
  std::optional<std::string> canonical_url;
  std::optional<std::string> content_type;
  std::optional<std::string> x_robots_tag;
  std::uint32_t depth = 0;
  std::optional<std::uint64_t> response_ms;
  std::optional<std::uint64_t> html_bytes;
  bool in_sitemap = false;
  bool indexable = false;
  std::uint8_t internal_authority = 0;  // 0-100
  std::uint32_t internal_links = 0;
  std::uint32_t external_links = 0;
  std::uint32_t unique_internal_links = 0;
  std::uint32_t unique_external_links = 0;
  std::optional<audit::PageScores> scores;
  std::optional<audit::ScoreBreakdown> breakdown;  // present exactly when scores are
  std::uint32_t finding_count = 0;
  std::uint32_t critical_findings = 0;
  std::uint32_t warning_findings = 0;

  friend bool operator==(const PageRow&, const PageRow&) = default;
};

// Fields in JSON key order; counts saturate at the largest u32.
struct PagesSummary {
  std::uint32_t total_pages = 0;
  std::uint32_t scored_pages = 0;
  std::uint32_t unavailable_pages = 0;
  std::uint32_t pages_needing_attention = 0;
  std::optional<std::uint8_t> median_overall;
  std::optional<std::int64_t> strongest_page_id;
  std::optional<std::int64_t> weakest_page_id;
  bool requires_rerun = false;

  friend bool operator==(const PagesSummary&, const PagesSummary&) = default;
};

struct RunPages {
  std::vector<PageRow> pages;
  PagesSummary summary;
};

// What read_run_pages copies out of the workspace.
struct StoredRunPages {
  bool run_done = false;  // the status text is exactly "done"
  std::vector<PageRow> pages;  // by URL in byte order, then id
};

// With the database lock held and the run's access checked: the run's status and all its pages
// in one grouped query. AuditNotFound without a run row; the first row that cannot be read fails
// the whole read with its Database error.
Result<StoredRunPages> read_run_pages(db::Connection& connection, std::int64_t run_id);

// The summary of the rows in query order. Ties in the overall score keep query order, so the
// weakest page is the first of the lowest and the strongest the last of the highest.
PagesSummary summarize_pages(const std::vector<PageRow>& pages, bool run_done);

void to_json(nlohmann::ordered_json& json, const PageRow& page);
void to_json(nlohmann::ordered_json& json, const PagesSummary& summary);
// {"pages":[…],"summary":{…}}
void to_json(nlohmann::ordered_json& json, const RunPages& run_pages);

}  // namespace zelqor::runs
