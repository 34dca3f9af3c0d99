/*
 * Reads a run's pages and summarizes them for the pages view. read_run_pages first checks that the
 * run exists and whether it is done, then runs one grouped query that joins each page with its
 * score row and counts its findings, turning each result row into a PageRow. summarize_pages walks
 * those rows once to count pages and collect overall scores, from which it takes the median, the
 * strongest and weakest pages and whether a rerun is needed. The to_json overloads write pages,
 * the summary and their pair as ordered JSON objects, keys in a fixed order.
 */
#include "runs/pages_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "audit/score_json.hpp"
#include "base/http_status.hpp"
#include "db/column_list.hpp"
#include "db/run_status_text.hpp"
#include "runs/json_fields.hpp"
#include "runs/row_reads.hpp"
#include "runs/run_summary.hpp"

namespace zelqor::runs {
namespace {

// The page's columns, its score row's (ps.page_id is null when it has none) and its findings in
// all and those stored exactly as "Critical" and as "Warning".
constexpr db::ColumnList kPageColumns{std::array<std::string_view, 40>{
    "p.id", "p.run_id", "p.url", "p.requested_url", "p.status_code", "p.fetch_error", "p.canonical_url",
    "p.content_type", "p.x_robots_tag", "p.depth", "p.response_ms", "p.html_bytes", "p.in_sitemap", "p.indexable",
    "p.internal_authority", "p.internal_links", "p.external_links", "p.unique_internal_links",
    "p.unique_external_links",
    "ps.page_id", "ps.score_seo", "ps.score_local", "ps.score_generative", "ps.score_aeo", "ps.score_overall",
    "ps.seo_technical", "ps.seo_on_page", "ps.seo_content", "ps.local_nap", "ps.local_schema", "ps.local_relevance",
    "ps.generative_extractability", "ps.generative_entity_clarity", "ps.generative_source_quality",
    "ps.aeo_schema", "ps.aeo_answer_patterns", "ps.aeo_entity_coverage",
    "COUNT(f.id) AS finding_count", "SUM(CASE WHEN f.severity = 'Critical' THEN 1 ELSE 0 END) AS critical_findings",
    "SUM(CASE WHEN f.severity = 'Warning' THEN 1 ELSE 0 END) AS warning_findings"}};

// The groups are the pages (p.id is unique); naming p.url first lets the (run_id, url) index give
// both the grouping and the order, so the joined finding rows are never sorted.
std::string pages_query() {
  // A page with no findings still yields one joined row whose f columns are null, so COUNT(f.id)
  // gives 0 and each SUM adds a single 0 rather than being null, which the plain read_int64 of
  // those counts relies on. The f.run_id condition counts a finding only under a page of its own
  // run.
  return "SELECT " + kPageColumns.select_list() +
         " FROM pages p "
         "LEFT JOIN page_scores ps ON ps.page_id = p.id "
         "LEFT JOIN findings f ON f.page_id = p.id AND f.run_id = p.run_id "
         "WHERE p.run_id = ?1 "
         "GROUP BY p.url, p.id "
         "ORDER BY p.url, p.id";
}

// A negative stored value becomes 0 and a null stays none, e.g. -5 gives 0 and 1200 stays 1200.
std::optional<std::uint64_t> at_least_zero(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(*value, 0));
}

// A real (or an integer taken as one) to the nearest integer, halves away from zero, within 0-100.
Result<std::uint8_t> read_authority(const db::Statement& row, int index) {
  double value = 0;
  // The column may hold an integer or a real, so its storage type picks the reader before both are
  // handled as a double.
  if (row.column_type(index) == db::StorageType::Integer) {
    value = static_cast<double>(ZQ_TRY(row.read_int64(index)));
  } else {
    value = ZQ_TRY(row.read_double(index));
  }
  // Worked values: 42.5 rounds to 43, -0.4 rounds to -0 and fails the test below to give 0, and
  // 150.2 rounds to 150 and is capped at 100.
  const double rounded = std::round(value);
  if (!(rounded > 0)) return std::uint8_t{0};  // also a NaN, which the database never hands out
  return static_cast<std::uint8_t>(std::min(rounded, 100.0));
}

Result<std::uint8_t> read_score(const db::Statement& row, int index) {
  return stored_score(ZQ_TRY(row.read_int64(index)));
}

Result<std::optional<std::uint8_t>> read_optional_score(const db::Statement& row, int index) {
  return stored_score(ZQ_TRY(row.read_optional_int64(index)));
}

// The score columns when the page has a page_scores row (decided by ps.page_id alone).
Status<> read_scores(const db::Statement& row, PageRow& page) {
  // When the page has no score row every ps column is null, so ps.page_id alone decides; without
  // it scores and breakdown stay unset.
  if (!ZQ_TRY(row.read_optional_int64(kPageColumns["ps.page_id"]))) return {};
  audit::PageScores scores;
  scores.seo = ZQ_TRY(read_score(row, kPageColumns["ps.score_seo"]));
  scores.local = ZQ_TRY(read_optional_score(row, kPageColumns["ps.score_local"]));
  scores.generative = ZQ_TRY(read_optional_score(row, kPageColumns["ps.score_generative"]));
  scores.aeo = ZQ_TRY(read_score(row, kPageColumns["ps.score_aeo"]));
  scores.overall = ZQ_TRY(read_score(row, kPageColumns["ps.score_overall"]));
  audit::ScoreBreakdown breakdown;
  breakdown.seo_technical = ZQ_TRY(read_score(row, kPageColumns["ps.seo_technical"]));
  breakdown.seo_on_page = ZQ_TRY(read_score(row, kPageColumns["ps.seo_on_page"]));
  breakdown.seo_content = ZQ_TRY(read_score(row, kPageColumns["ps.seo_content"]));
  breakdown.local_nap = ZQ_TRY(read_optional_score(row, kPageColumns["ps.local_nap"]));
  breakdown.local_schema = ZQ_TRY(read_optional_score(row, kPageColumns["ps.local_schema"]));
  breakdown.local_relevance = ZQ_TRY(read_optional_score(row, kPageColumns["ps.local_relevance"]));
  breakdown.generative_extractability = ZQ_TRY(read_score(row, kPageColumns["ps.generative_extractability"]));
  breakdown.generative_entity_clarity = ZQ_TRY(read_score(row, kPageColumns["ps.generative_entity_clarity"]));
  breakdown.generative_source_quality = ZQ_TRY(read_score(row, kPageColumns["ps.generative_source_quality"]));
  breakdown.aeo_schema = ZQ_TRY(read_optional_score(row, kPageColumns["ps.aeo_schema"]));
  breakdown.aeo_answer_patterns = ZQ_TRY(read_optional_score(row, kPageColumns["ps.aeo_answer_patterns"]));
  breakdown.aeo_entity_coverage = ZQ_TRY(read_optional_score(row, kPageColumns["ps.aeo_entity_coverage"]));
  // Assigned only after every column above was read without error, so the page never carries half
  // a set of scores.
  page.scores = scores;
  page.breakdown = breakdown;
  return {};
}

Result<PageRow> read_page_row(const db::Statement& row) {
  PageRow page;
  page.id = ZQ_TRY(row.read_int64(kPageColumns["p.id"]));
  page.run_id = ZQ_TRY(row.read_int64(kPageColumns["p.run_id"]));
  page.url = ZQ_TRY(read_utf8_text(row, kPageColumns["p.url"]));
  page.requested_url = ZQ_TRY(read_optional_utf8_text(row, kPageColumns["p.requested_url"]));
  // A null status stays none; other values are clamped into the u16 range, e.g. 70000 gives 65535
  // and -1 gives 0.
  if (const auto status = ZQ_TRY(row.read_optional_int64(kPageColumns["p.status_code"]))) {
    page.status_code = static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(*status, 0, std::numeric_limits<std::uint16_t>::max()));
  }
  page.fetch_error = ZQ_TRY(read_optional_utf8_text(row, kPageColumns["p.fetch_error"]));
  page.canonical_url = ZQ_TRY(read_optional_utf8_text(row, kPageColumns["p.canonical_url"]));
  page.content_type = ZQ_TRY(read_optional_utf8_text(row, kPageColumns["p.content_type"]));
  page.x_robots_tag = ZQ_TRY(read_optional_utf8_text(row, kPageColumns["p.x_robots_tag"]));
  page.depth = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["p.depth"])));
  page.response_ms = at_least_zero(ZQ_TRY(row.read_optional_int64(kPageColumns["p.response_ms"])));
  page.html_bytes = at_least_zero(ZQ_TRY(row.read_optional_int64(kPageColumns["p.html_bytes"])));
  // The flags are stored as integers, and any non-zero value counts as true.
  page.in_sitemap = ZQ_TRY(row.read_int64(kPageColumns["p.in_sitemap"])) != 0;
  page.indexable = ZQ_TRY(row.read_int64(kPageColumns["p.indexable"])) != 0;
  page.internal_authority = ZQ_TRY(read_authority(row, kPageColumns["p.internal_authority"]));
  page.internal_links = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["p.internal_links"])));
  page.external_links = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["p.external_links"])));
  page.unique_internal_links = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["p.unique_internal_links"])));
  page.unique_external_links = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["p.unique_external_links"])));
  ZQ_TRY_STATUS(read_scores(row, page));
  page.finding_count = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["finding_count"])));
  page.critical_findings = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["critical_findings"])));
  page.warning_findings = clamp_to_u32(ZQ_TRY(row.read_int64(kPageColumns["warning_findings"])));
  return page;
}

// Adds one to a count that stops at the largest u32.
void count(std::uint32_t& counter) {
  // Saturates instead of wrapping, so a count at 4294967295 stays there rather than returning to
  // 0.
  if (counter < std::numeric_limits<std::uint32_t>::max()) ++counter;
}

bool is_unavailable(const PageRow& page) {
  // Unavailable when the page has no status code, has a fetch error, or has an error status;
  // scores play no part.
  return !page.status_code || page.fetch_error || is_error_status(*page.status_code);
}

bool needs_attention(const PageRow& page) {
  // A single Critical finding is enough, and otherwise the overall score must be below 60, e.g. 59
  // qualifies and 60 does not; a page without scores can qualify only through its critical
  // findings.
  return page.critical_findings > 0 || (page.scores && page.scores->overall < 60);
}

// Answered without an error: the page could be audited again with a chance of scores.
bool answered(const PageRow& page) {
  return !page.fetch_error && page.status_code && is_success_or_redirect_status(*page.status_code);
}

}  // namespace

Result<StoredRunPages> read_run_pages(db::Connection& connection, std::int64_t run_id) {
  StoredRunPages stored;
  {
    // The run is looked up first so that an unknown id replies AuditNotFound rather than an empty
    // page list; the block limits the status statement to this check.
    auto status = ZQ_TRY(connection.query("SELECT status FROM runs WHERE id = ?1", run_id));
    if (!ZQ_TRY(status.step())) return AppError::audit_not_found();
    const auto status_text = status.read_text(0);
    if (!status_text.ok()) return status_text.error();
    // Only the exact done status text counts; this flag feeds requires_rerun in summarize_pages.
    stored.run_done = status_text.value() == db::kDoneStatus;
  }
  auto rows = ZQ_TRY(connection.query(pages_query(), run_id));
  while (ZQ_TRY(rows.step())) stored.pages.push_back(ZQ_TRY(read_page_row(rows)));
  return stored;
}

PagesSummary summarize_pages(const std::vector<PageRow>& pages, bool run_done) {
  PagesSummary summary;
  std::vector<std::pair<std::int64_t, std::uint8_t>> scored;  // (id, overall) in row order
  bool any_answered = false;
  for (const PageRow& page : pages) {
    count(summary.total_pages);
    if (page.scores) {
      count(summary.scored_pages);
      scored.emplace_back(page.id, page.scores->overall);
    }
    if (is_unavailable(page)) count(summary.unavailable_pages);
    if (needs_attention(page)) count(summary.pages_needing_attention);
    any_answered = any_answered || answered(page);
  }
  if (!scored.empty()) {
    // The sort is stable, so among equal scores row order decides: for overalls (id 1: 70, id 2:
    // 50, id 3: 70) the order is 2, 1, 3, the weakest is page 2 and the strongest page 3.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    summary.weakest_page_id = scored.front().first;
    summary.strongest_page_id = scored.back().first;
    // With an odd count the middle score is the median, e.g. three scores give index 1; with an
    // even count the two middle scores are averaged below.
    const std::size_t middle = scored.size() / 2;
    if (scored.size() % 2 == 1) {
      summary.median_overall = scored[middle].second;
    } else {
      // Summed as unsigned so two high scores cannot wrap a u8; the average rounds down, e.g. 60
      // and 71 give 65.
      const unsigned sum = static_cast<unsigned>(scored[middle - 1].second) + scored[middle].second;
      summary.median_overall = static_cast<std::uint8_t>(sum / 2);
    }
  }
  // Only a done run with no scored page but at least one page that answered needs a rerun; an
  // unfinished run, a run whose pages all failed, or a run with no pages gives false.
  summary.requires_rerun = run_done && scored.empty() && any_answered;
  return summary;
}

void to_json(nlohmann::ordered_json& json, const PageRow& page) {
  // The 24 reserved slots match the fields appended below, and the order written here is the key
  // order of the reply.
  auto& fields = start_object(json, 24);
  fields.emplace_back("id", page.id);
  fields.emplace_back("run_id", page.run_id);
  fields.emplace_back("url", page.url);
  fields.emplace_back("requested_url", value_or_null(page.requested_url));
  fields.emplace_back("status_code", value_or_null(page.status_code));
  fields.emplace_back("fetch_error", value_or_null(page.fetch_error));
  fields.emplace_back("canonical_url", value_or_null(page.canonical_url));
  fields.emplace_back("content_type", value_or_null(page.content_type));
  fields.emplace_back("x_robots_tag", value_or_null(page.x_robots_tag));
  fields.emplace_back("depth", page.depth);
  fields.emplace_back("response_ms", value_or_null(page.response_ms));
  fields.emplace_back("html_bytes", value_or_null(page.html_bytes));
  fields.emplace_back("in_sitemap", page.in_sitemap);
  fields.emplace_back("indexable", page.indexable);
  fields.emplace_back("internal_authority", page.internal_authority);
  fields.emplace_back("internal_links", page.internal_links);
  fields.emplace_back("external_links", page.external_links);
  fields.emplace_back("unique_internal_links", page.unique_internal_links);
  fields.emplace_back("unique_external_links", page.unique_external_links);
  fields.emplace_back("scores", audit::page_scores_json(page.scores));
  fields.emplace_back("breakdown", audit::score_breakdown_json(page.breakdown));
  fields.emplace_back("finding_count", page.finding_count);
  fields.emplace_back("critical_findings", page.critical_findings);
  fields.emplace_back("warning_findings", page.warning_findings);
}

void to_json(nlohmann::ordered_json& json, const PagesSummary& summary) {
  auto& fields = start_object(json, 8);
  fields.emplace_back("total_pages", summary.total_pages);
  fields.emplace_back("scored_pages", summary.scored_pages);
  fields.emplace_back("unavailable_pages", summary.unavailable_pages);
  fields.emplace_back("pages_needing_attention", summary.pages_needing_attention);
  fields.emplace_back("median_overall", value_or_null(summary.median_overall));
  fields.emplace_back("strongest_page_id", value_or_null(summary.strongest_page_id));
  fields.emplace_back("weakest_page_id", value_or_null(summary.weakest_page_id));
  fields.emplace_back("requires_rerun", summary.requires_rerun);
}

void to_json(nlohmann::ordered_json& json, const RunPages& run_pages) {
  auto& fields = start_object(json, 2);
  // The page vector and the summary are converted through the to_json overloads above, one PageRow
  // object per page in row order.
  fields.emplace_back("pages", run_pages.pages);
  fields.emplace_back("summary", run_pages.summary);
}

}  // namespace zelqor::runs
