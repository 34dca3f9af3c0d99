#include "audit/site_audit_storage.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include "audit/audit_storage.hpp"
#include "audit/crawled_record.hpp"
#include "audit/run_status_writer.hpp"
#include "audit/score_combination.hpp"

namespace zelqor::audit {
namespace {

constexpr std::string_view kSitePageRowSql =
    "INSERT INTO pages (run_id, url, requested_url, status_code, fetch_error, canonical_url, content_type, "
    "x_robots_tag, depth, response_ms, html_bytes, in_sitemap, indexable, internal_authority, internal_links, "
    "external_links, unique_internal_links, unique_external_links) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

// The page cache the connection gets for a site audit's transaction. A thousand pages bring some
// hundred thousand link rows: with the usual 2 MiB cache, the table and its indexes spill to the
// write-ahead log again and again before the commit.
constexpr std::int64_t kStorageCacheKib = 32 * 1024;

// Raises the connection's page cache for its lifetime, then sets the earlier size again (which
// frees the pages beyond it). Left as it was when the size cannot be read.
class RaisedPageCache {
 public:
  explicit RaisedPageCache(db::Connection& connection) : connection_(connection) {
    auto current = connection_.query("PRAGMA cache_size");
    if (!current.ok() || !current->step().value_or(false)) return;
    const Result<std::int64_t> size = current->read_int64(0);
    if (!size.ok()) return;
    earlier_ = *size;
    (void)connection_.execute_batch("PRAGMA cache_size = -" + std::to_string(kStorageCacheKib));
  }
  RaisedPageCache(const RaisedPageCache&) = delete;
  RaisedPageCache& operator=(const RaisedPageCache&) = delete;
  ~RaisedPageCache() {
    if (earlier_) (void)connection_.execute_batch("PRAGMA cache_size = " + std::to_string(*earlier_));
  }

 private:
  db::Connection& connection_;
  std::optional<std::int64_t> earlier_;
};

Result<std::int64_t> insert_site_page_row(db::Connection& connection, RepeatedStatement& insert,
                                          std::int64_t run_id, const CrawlRecord& record,
                                          std::uint8_t authority, const LinkCounts& links) {
  const url::Url& url = page_url(record);
  const std::optional<std::string> canonical = crawled_page_canonical(record);
  ZQ_TRY_STATUS(insert.run(run_id, url.href(), record.requested_url.href(), record.status_code, record.fetch_error,
                           canonical, record.content_type, record.x_robots_tag, record.depth, record.response_ms,
                           record.html_bytes, record.in_sitemap, crawled_page_indexable(record), authority,
                           links.internal_links, links.external_links, links.unique_internal_links,
                           links.unique_external_links));
  return connection.last_insert_rowid();
}

// Every row of the site audit in one transaction on `connection`.
Status<> write_site_audit(db::Connection& connection, std::int64_t run_id, const SiteCrawlResult& crawl,
                          const SiteAnalysis& analysis, const settings::ScoringWeights& weights,
                          bool local_applicable, std::string_view evidence_json_text,
                          const std::optional<AppError>& failure) {
  const std::size_t count = crawl.pages.size();
  const RaisedPageCache cache(connection);
  db::Transaction transaction = ZQ_TRY(connection.begin_transaction());
  RepeatedStatement page_insert(connection, kSitePageRowSql);
  PageDetailWriter details_writer(connection);
  for (std::size_t m = 0; m < count; ++m) {
    const CrawlRecord& record = crawl.pages[m];
    const std::uint8_t authority = m < analysis.authority.size() ? analysis.authority[m] : 0;
    PageDetails details;
    // The distinct links give both the page row's counts and the link rows.
    std::optional<DistinctLinks> distinct;
    LinkCounts links;
    if (record.parsed) {
      distinct.emplace(distinct_links(*record.parsed));
      // A page whose lists were cut to the run's bound keeps the counts taken before the cut.
      links = record.full_link_counts ? *record.full_link_counts : link_counts(*record.parsed, *distinct);
      details.parsed = &*record.parsed;
      details.distinct = &*distinct;
    }
    const std::int64_t page_id =
        ZQ_TRY(insert_site_page_row(connection, page_insert, run_id, record, authority, links));
    const std::optional<ScoreBreakdown>& breakdown = analysis.breakdowns[m];
    if (breakdown) {
      details.breakdown = &*breakdown;
      details.scores = combine_scores(*breakdown, weights, local_applicable);
    }
    details.findings = &analysis.findings[m];
    ZQ_TRY_STATUS(details_writer.write(run_id, page_id, details));
  }
  ZQ_TRY_STATUS(insert_evidence(connection, run_id, evidence_json_text));
  if (failure) {
    ZQ_TRY_STATUS(mark_run_failed(connection, run_id, *failure));
  } else {
    ZQ_TRY_STATUS(mark_run_done(connection, run_id, analysis.scores));
  }
  return transaction.commit();
}

}  // namespace

Status<> store_site_audit(db::DbState& db, std::int64_t run_id, const SiteCrawlResult& crawl,
                          const SiteAnalysis& analysis, const settings::ScoringWeights& weights,
                          bool local_applicable, std::string_view evidence_json_text,
                          const std::optional<AppError>& failure) {
  const std::size_t count = crawl.pages.size();
  // The analysis makes one entry per record; anything else is a programming error.
  if (analysis.breakdowns.size() != count || analysis.findings.size() != count) {
    throw std::logic_error("site analysis does not cover every crawl record");
  }
  // A thousand pages take seconds to write; on a connection of its own the write keeps nobody
  // from reading meanwhile (the page polls the run's progress throughout).
  if (std::optional<db::Connection> writer = ZQ_TRY(db.open_writer())) {
    return write_site_audit(*writer, run_id, crawl, analysis, weights, local_applicable, evidence_json_text,
                            failure);
  }
  auto guard = ZQ_TRY(db.lock());
  return write_site_audit(guard.connection(), run_id, crawl, analysis, weights, local_applicable,
                          evidence_json_text, failure);
}

}  // namespace zelqor::audit
