#include "audit/audit_storage.hpp"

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

// Runs a prepared statement again with new values.
template <typename... Args>
Status<> run_again(db::Statement& statement, Args&&... args) {
  ZQ_TRY_STATUS(statement.reset());
  ZQ_TRY_STATUS(statement.bind_all(std::forward<Args>(args)...));
  return statement.run();
}

// Link rows go in groups of this many per statement: a site audit stores some hundred thousand.
constexpr std::size_t kLinkRowsPerInsert = 32;

// "INSERT OR IGNORE ... VALUES (?1, ?2, ?3, ?4), (?1, ?2, ?5, ?6), ...": the run and page ids
// shared, then a URL and a link type per row.
std::string link_insert_sql(std::size_t rows) {
  std::string sql = "INSERT OR IGNORE INTO page_links (run_id, page_id, to_url, link_type) VALUES ";
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0) sql += ", ";
    sql += "(?1, ?2, ?" + std::to_string(3 + 2 * row) + ", ?" + std::to_string(4 + 2 * row) + ")";
  }
  return sql;
}

Result<db::Statement*> prepared(db::Connection& connection, std::optional<db::Statement>& slot, std::string_view sql) {
  if (!slot) slot.emplace(ZQ_TRY(connection.prepare(sql)));
  return &*slot;
}

Status<> insert_page_scores(db::Connection& connection, std::int64_t page_id, const ScoreBreakdown& b,
                            const PageScores& s) {
  ZQ_TRY(connection.execute(
      "INSERT INTO page_scores (page_id, score_seo, score_local, score_generative, score_aeo, score_overall, "
      "seo_technical, seo_on_page, seo_content, local_nap, local_schema, local_relevance, "
      "generative_extractability, generative_entity_clarity, generative_source_quality, "
      "aeo_schema, aeo_answer_patterns, aeo_entity_coverage) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)",
      page_id, s.seo, s.local, s.generative, s.aeo, s.overall, b.seo_technical, b.seo_on_page, b.seo_content,
      b.local_nap, b.local_schema, b.local_relevance, b.generative_extractability, b.generative_entity_clarity,
      b.generative_source_quality, b.aeo_schema, b.aeo_answer_patterns, b.aeo_entity_coverage));
  return {};
}

Result<std::int64_t> insert_single_page_row(db::Connection& connection, std::int64_t run_id,
                                            const SinglePageResult& result) {
  const crawler::FetchedPage& page = result.fetched;
  std::optional<std::string_view> canonical;
  if (result.canonical) canonical = result.canonical->href();
  ZQ_TRY(connection.execute(
      "INSERT INTO pages (run_id, url, requested_url, canonical_url, content_type, x_robots_tag, status_code, "
      "depth, response_ms, html_bytes, in_sitemap, indexable, internal_authority, internal_links, "
      "external_links, unique_internal_links, unique_external_links) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, 0, ?10, 100, ?11, ?12, ?13, ?14)",
      run_id, page.final_url.href(), page.requested_url.href(), canonical, page.content_type, page.x_robots_tag,
      page.status_code, page.response_ms, page.html_bytes, result.indexable, result.links.internal_links,
      result.links.external_links, result.links.unique_internal_links, result.links.unique_external_links));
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
  return LinkCounts{page->internal_links.size(), page->external_links.size(),
                    unique_link_set(page->internal_links).size(), unique_link_set(page->external_links).size()};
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
  return transaction.commit();
}

PageDetailWriter::PageDetailWriter(db::Connection& connection) : connection_(connection) {}

PageDetailWriter::~PageDetailWriter() = default;

Status<> PageDetailWriter::write_links(std::int64_t run_id, std::int64_t page_id,
                                       const std::vector<std::pair<std::string_view, std::string_view>>& rows) {
  std::size_t next = 0;
  if (rows.size() >= kLinkRowsPerInsert) {
    db::Statement& group = *ZQ_TRY(prepared(connection_, link_group_, link_insert_sql(kLinkRowsPerInsert)));
    for (; next + kLinkRowsPerInsert <= rows.size(); next += kLinkRowsPerInsert) {
      ZQ_TRY_STATUS(group.reset());
      ZQ_TRY_STATUS(group.bind_all(run_id, page_id));
      for (std::size_t row = 0; row < kLinkRowsPerInsert; ++row) {
        const int index = static_cast<int>(3 + 2 * row);
        ZQ_TRY_STATUS(group.bind(index, rows[next + row].first));
        ZQ_TRY_STATUS(group.bind(index + 1, rows[next + row].second));
      }
      ZQ_TRY_STATUS(group.run());
    }
  }
  if (next < rows.size()) {
    db::Statement& single = *ZQ_TRY(prepared(connection_, link_, link_insert_sql(1)));
    for (; next < rows.size(); ++next) {
      ZQ_TRY_STATUS(run_again(single, run_id, page_id, rows[next].first, rows[next].second));
    }
  }
  return {};
}

Status<> PageDetailWriter::write(std::int64_t run_id, std::int64_t page_id, const PageDetails& details) {
  if (details.breakdown != nullptr) {
    ZQ_TRY_STATUS(insert_page_scores(connection_, page_id, *details.breakdown, details.scores));
  }
  if (details.parsed != nullptr) {
    const crawler::ParsedPage& parsed = *details.parsed;
    const std::vector<url::Url> entity_urls = crawler::json_ld_urls(parsed.json_ld);
    // Kinds in order; within a kind the order of the distinct texts is the set's.
    std::vector<std::pair<std::string_view, std::string_view>> rows;
    for (const auto& [links, kind] : {std::pair{&parsed.internal_links, std::string_view("internal")},
                                      std::pair{&parsed.external_links, std::string_view("external")},
                                      std::pair{&entity_urls, std::string_view("entity")}}) {
      for (const std::string_view link : unique_link_set(*links)) rows.emplace_back(link, kind);
    }
    ZQ_TRY_STATUS(write_links(run_id, page_id, rows));
  }
  if (details.findings != nullptr && !details.findings->empty()) {
    db::Statement& insert = *ZQ_TRY(prepared(
        connection_, finding_,
        "INSERT INTO findings (run_id, page_id, category, severity, code, title, detail, recommendation, evidence) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    for (const Finding& finding : *details.findings) {
      ZQ_TRY_STATUS(run_again(insert, run_id, page_id, category_name(finding.category),
                              severity_name(finding.severity), finding.code, finding.title, finding.detail,
                              finding.recommendation, finding.evidence));
    }
  }
  return {};
}

Status<> store_page_details(db::Connection& connection, std::int64_t run_id, std::int64_t page_id,
                            const PageDetails& details) {
  return PageDetailWriter(connection).write(run_id, page_id, details);
}

Status<> store_single_page_audit(db::DbState& db, std::int64_t run_id, const SinglePageResult& result,
                                 std::string_view evidence_json_text) {
  auto guard = ZQ_TRY(db.lock());
  db::Connection& connection = guard.connection();
  db::Transaction transaction = ZQ_TRY(connection.begin_transaction());
  const std::int64_t page_id = ZQ_TRY(insert_single_page_row(connection, run_id, result));
  ZQ_TRY_STATUS(store_page_details(
      connection, run_id, page_id,
      PageDetails{&result.breakdown, result.scores, &result.parsed, &result.findings}));
  ZQ_TRY_STATUS(mark_run_done(connection, run_id, result.scores));
  ZQ_TRY_STATUS(insert_evidence(connection, run_id, evidence_json_text));
  return transaction.commit();
}

}  // namespace zelqor::audit
