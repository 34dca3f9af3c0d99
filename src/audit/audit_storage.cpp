/*
 * Writes the rows an audit leaves: page rows, their score, link and finding rows, the run's done
 * status and its evidence. store_single_page_audit holds the database lock and one transaction,
 * then calls the page insert, the detail writers and the run writers in turn. Link rows are
 * batched by LinkRowWriter into groups whose size is a power of two, with one statement per group
 * size, prepared once and reused. PageDetailWriter bundles one such writer per link kind with the
 * score and finding statements.
 */
#include "audit/audit_storage.hpp"

#include <bit>
#include <string_view>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <unordered_set>

#include "audit/page_signals.hpp"
#include "crawler/json_ld_urls.hpp"

namespace zelqor::audit {
namespace {

// "INSERT OR IGNORE ... VALUES (?1, ?2, ?3, 'internal'), (?1, ?2, ?4, 'internal'), ...": the run
// and page ids shared, then a URL per row.
std::string link_insert_sql(std::size_t rows, std::string_view link_type) {
  std::string sql = "INSERT OR IGNORE INTO page_links (run_id, page_id, to_url, link_type) VALUES ";
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0) sql += ", ";
    // Parameters run from ?3 to ?(2 + rows), matching the binds in LinkRowWriter::write. The link
    // type is spliced into the text, so each writer's statements belong to its kind.
    sql += "(?1, ?2, ?" + std::to_string(3 + row) + ", '" + std::string(link_type) + "')";
  }
  return sql;
}

// Eighteen parameters: the page id, then the five totals in PageScores order, then the twelve
// breakdown parts, matching the argument order in PageDetailWriter::write.
constexpr std::string_view kPageScoresSql =
    "INSERT INTO page_scores (page_id, score_seo, score_local, score_generative, score_aeo, score_overall, "
    "seo_technical, seo_on_page, seo_content, local_nap, local_schema, local_relevance, "
    "generative_extractability, generative_entity_clarity, generative_source_quality, "
    "aeo_schema, aeo_answer_patterns, aeo_entity_coverage) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

constexpr std::string_view kFindingSql =
    "INSERT INTO findings (run_id, page_id, category, severity, code, title, detail, recommendation, evidence) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

Result<std::int64_t> insert_single_page_row(db::Connection& connection, std::int64_t run_id,
                                            const SinglePageResult& result) {
  const crawler::FetchedPage& page = result.fetched;
  std::optional<std::string_view> canonical;
  if (result.canonical) canonical = result.canonical->href();
  // depth, in_sitemap and internal_authority are literals in the SQL (0, 0 and 100), so the
  // fourteen parameters skip them.
  ZQ_TRY(connection.execute(
      "INSERT INTO pages (run_id, url, requested_url, canonical_url, content_type, x_robots_tag, status_code, "
      "depth, response_ms, html_bytes, in_sitemap, indexable, internal_authority, internal_links, "
      "external_links, unique_internal_links, unique_external_links) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, 0, ?10, 100, ?11, ?12, ?13, ?14)",
      run_id, page.final_url.href(), page.requested_url.href(), canonical, page.content_type, page.x_robots_tag,
      page.status_code, page.response_ms, page.html_bytes, result.indexable, result.links.internal_links,
      result.links.external_links, result.links.unique_internal_links, result.links.unique_external_links));
  // The new page's id, which store_page_details then puts on every detail row.
  return connection.last_insert_rowid();
}

}  // namespace

Status<> mark_run_done(db::Connection& connection, std::int64_t run_id, const PageScores& scores) {
  // The status guard keeps a cancel that arrived during the analysis: the rows stay, "done" not.
  ZQ_TRY(connection.execute(
      "UPDATE runs SET status = 'done', completed_at = datetime('now'), score_seo = ?1, score_geo = ?2, "
      "score_generative = ?3, score_aeo = ?4, score_overall = ?5 WHERE id = ?6 AND status != 'cancelled'",
      scores.seo, scores.local, scores.generative, scores.aeo, scores.overall, run_id));
  return {};
}

Status<> insert_evidence(db::Connection& connection, std::int64_t run_id, std::string_view evidence_json_text) {
  ZQ_TRY(connection.execute("INSERT OR REPLACE INTO run_evidence (run_id, summary) VALUES (?1, ?2)", run_id,
                            evidence_json_text));
  return {};
}

LinkCounts link_counts(const crawler::ParsedPage* page, LinkCounts fallback) {
  if (page == nullptr) return fallback;
  return link_counts(*page, distinct_links(*page));
}

DistinctLinks distinct_links(const crawler::ParsedPage& page) {
  return DistinctLinks{unique_link_set(page.internal_links), unique_link_set(page.external_links)};
}

LinkCounts link_counts(const crawler::ParsedPage& page, const DistinctLinks& distinct) {
  // Totals count every list entry and unique counts count the distinct texts: a list of a, a, b
  // gives 3 and 2.
  return LinkCounts{page.internal_links.size(), page.external_links.size(), distinct.internal.size(),
                    distinct.external.size()};
}

Status<> insert_failed_page(db::DbState& db, std::int64_t run_id, const FailedPage& page) {
  auto guard = ZQ_TRY(db.lock());
  db::Transaction transaction = ZQ_TRY(guard->begin_transaction());
  ZQ_TRY(guard->execute(
      "INSERT INTO pages (run_id, url, requested_url, status_code, fetch_error, content_type, x_robots_tag, "
      "depth, response_ms, html_bytes, in_sitemap, indexable) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, 0, 0)",
      run_id, page.url, page.requested_url, page.status_code, page.fetch_error, page.content_type,
      page.x_robots_tag, page.response_ms, page.html_bytes));
  // The insert only becomes part of the database here, and the commit's own status is the result.
  return transaction.commit();
}

LinkRowWriter::LinkRowWriter(db::Connection& connection, std::string_view link_type)
    : connection_(connection), link_type_(link_type) {}

LinkRowWriter::~LinkRowWriter() = default;

Result<db::Statement*> LinkRowWriter::statement_for(std::size_t rows) {
  // Group sizes are powers of two, so the trailing zero count picks the slot: 1 gives slot 0, 16
  // gives 4, 32 gives 5, within the six slots that bit_width(32) allows.
  std::optional<db::Statement>& slot = statements_[static_cast<std::size_t>(std::countr_zero(rows))];
  // Prepared on the first group of this size and kept for every later page.
  if (!slot) slot.emplace(ZQ_TRY(connection_.prepare(link_insert_sql(rows, link_type_))));
  return &*slot;
}

Status<> LinkRowWriter::write(std::int64_t run_id, std::int64_t page_id,
                              const std::unordered_set<std::string_view>& texts) {
  // One iterator runs through the set across all groups, so each text is bound exactly once; an
  // empty set writes nothing.
  auto next = texts.begin();
  for (std::size_t left = texts.size(); left > 0;) {
    // The largest group that fits, so that a page's rows take few statements.
    const std::size_t rows = std::bit_floor(std::min(left, kMaxLinkRowsPerInsert));
    db::Statement& insert = *ZQ_TRY(statement_for(rows));
    // The statement may still hold the previous group's binds, so it is reset before binding
    // again.
    ZQ_TRY_STATUS(insert.reset());
    ZQ_TRY_STATUS(insert.bind_all(run_id, page_id));
    for (std::size_t row = 0; row < rows; ++row, ++next) {
      ZQ_TRY_STATUS(insert.bind(static_cast<int>(3 + row), *next));
    }
    ZQ_TRY_STATUS(insert.run());
    left -= rows;
  }
  return {};
}

PageDetailWriter::PageDetailWriter(db::Connection& connection)
    : scores_(connection, kPageScoresSql),
      internal_links_(connection, "internal"),
      external_links_(connection, "external"),
      entity_links_(connection, "entity"),
      finding_(connection, kFindingSql) {}

PageDetailWriter::~PageDetailWriter() = default;

Status<> PageDetailWriter::write(std::int64_t run_id, std::int64_t page_id, const PageDetails& details) {
  // Without a breakdown no score row is written, even though scores always has a value.
  if (details.breakdown != nullptr) {
    const ScoreBreakdown& b = *details.breakdown;
    const PageScores& s = details.scores;
    ZQ_TRY_STATUS(scores_.run(page_id, s.seo, s.local, s.generative, s.aeo, s.overall, b.seo_technical,
                              b.seo_on_page, b.seo_content, b.local_nap, b.local_schema, b.local_relevance,
                              b.generative_extractability, b.generative_entity_clarity,
                              b.generative_source_quality, b.aeo_schema, b.aeo_answer_patterns,
                              b.aeo_entity_coverage));
  }
  if (details.parsed != nullptr) {
    const crawler::ParsedPage& parsed = *details.parsed;
    std::optional<DistinctLinks> own;
    // `own` holds a set only when the caller passed none, and the reference then binds into it.
    // Both live to the end of this block, where the writes use them.
    const DistinctLinks& distinct =
        details.distinct != nullptr ? *details.distinct : own.emplace(distinct_links(parsed));
    // Kept in a local for the whole block, since the entity set at the third write is built from
    // it.
    const std::vector<url::Url> entity_urls = crawler::json_ld_urls(parsed.json_ld);
    // Kinds in order; within a kind the order of the distinct texts is the set's.
    ZQ_TRY_STATUS(internal_links_.write(run_id, page_id, distinct.internal));
    ZQ_TRY_STATUS(external_links_.write(run_id, page_id, distinct.external));
    // The OR IGNORE of the link insert makes the order of these three writes decide a text's kind
    // when the text appears in more than one list.
    ZQ_TRY_STATUS(entity_links_.write(run_id, page_id, unique_link_set(entity_urls)));
  }
  if (details.findings != nullptr) {
    for (const Finding& finding : *details.findings) {
      // One row per finding, in the vector's order, with category and severity stored as their
      // names.
      ZQ_TRY_STATUS(finding_.run(run_id, page_id, category_name(finding.category), severity_name(finding.severity),
                                 finding.code, finding.title, finding.detail, finding.recommendation,
                                 finding.evidence));
    }
  }
  return {};
}

Status<> store_page_details(db::Connection& connection, std::int64_t run_id, std::int64_t page_id,
                            const PageDetails& details) {
  // A fresh writer prepares each statement it uses for this one page only; a caller with many
  // pages keeps a single PageDetailWriter.
  return PageDetailWriter(connection).write(run_id, page_id, details);
}

Status<> store_single_page_audit(db::DbState& db, std::int64_t run_id, const SinglePageResult& result,
                                 std::string_view evidence_json_text) {
  auto guard = ZQ_TRY(db.lock());
  db::Connection& connection = guard.connection();
  db::Transaction transaction = ZQ_TRY(connection.begin_transaction());
  const std::int64_t page_id = ZQ_TRY(insert_single_page_row(connection, run_id, result));
  ZQ_TRY_STATUS(store_page_details(connection, run_id, page_id,
                                   PageDetails{.breakdown = &result.breakdown,
                                               .scores = result.scores,
                                               .parsed = &result.parsed,
                                               .findings = &result.findings}));
  // A cancelled run matches no row here, yet the call still succeeds, so the page rows and
  // evidence are committed while the run stays cancelled.
  ZQ_TRY_STATUS(mark_run_done(connection, run_id, result.scores));
  ZQ_TRY_STATUS(insert_evidence(connection, run_id, evidence_json_text));
  return transaction.commit();
}

}  // namespace zelqor::audit
