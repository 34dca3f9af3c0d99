#include "audit/site_audit_storage.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include "audit/audit_storage.hpp"
#include "audit/crawled_record.hpp"
#include "audit/score_combination.hpp"

namespace zelqor::audit {
namespace {

Result<std::int64_t> insert_site_page_row(db::Connection& connection, std::int64_t run_id,
                                          const crawler::CrawledPage& record, std::uint8_t authority) {
  const url::Url& url = page_url(record);
  std::optional<std::string> canonical;
  if (std::optional<url::Url> resolved = crawled_page_canonical(record, url)) canonical = resolved->href();
  const LinkCounts links = link_counts(record.parsed ? &*record.parsed : nullptr, LinkCounts{});
  ZQ_TRY(connection.execute(
      "INSERT INTO pages (run_id, url, requested_url, status_code, fetch_error, canonical_url, content_type, "
      "x_robots_tag, depth, response_ms, html_bytes, in_sitemap, indexable, internal_authority, internal_links, "
      "external_links, unique_internal_links, unique_external_links) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)",
      run_id, url.href(), record.requested_url.href(), record.status_code, record.fetch_error, canonical,
      record.content_type, record.x_robots_tag, record.depth, record.response_ms, record.html_bytes,
      record.in_sitemap, crawled_page_indexable(record), authority, links.internal_links, links.external_links,
      links.unique_internal_links, links.unique_external_links));
  return connection.last_insert_rowid();
}

}  // namespace

Status<> store_site_audit(db::DbState& db, std::int64_t run_id, const SiteCrawlResult& crawl,
                          const SiteAnalysis& analysis, const settings::ScoringWeights& weights,
                          bool local_applicable, std::string_view evidence_json_text) {
  const std::size_t count = crawl.pages.size();
  // The analysis makes one entry per record; anything else is a programming error.
  if (analysis.breakdowns.size() != count || analysis.findings.size() != count) {
    throw std::logic_error("site analysis does not cover every crawl record");
  }
  auto guard = ZQ_TRY(db.lock());
  db::Connection& connection = guard.connection();
  db::Transaction transaction = ZQ_TRY(connection.begin_transaction());
  PageDetailWriter details_writer(connection);
  for (std::size_t m = 0; m < count; ++m) {
    const crawler::CrawledPage& record = crawl.pages[m];
    const std::uint8_t authority = m < analysis.authority.size() ? analysis.authority[m] : 0;
    const std::int64_t page_id = ZQ_TRY(insert_site_page_row(connection, run_id, record, authority));
    const std::optional<ScoreBreakdown>& breakdown = analysis.breakdowns[m];
    PageDetails details;
    if (breakdown) {
      details.breakdown = &*breakdown;
      details.scores = combine_scores(*breakdown, weights, local_applicable);
    }
    details.parsed = record.parsed ? &*record.parsed : nullptr;
    details.findings = &analysis.findings[m];
    ZQ_TRY_STATUS(details_writer.write(run_id, page_id, details));
  }
  ZQ_TRY_STATUS(insert_evidence(connection, run_id, evidence_json_text));
  ZQ_TRY_STATUS(mark_run_done(connection, run_id, analysis.scores));
  return transaction.commit();
}

}  // namespace zelqor::audit
