#include "audit/site_audit_storage.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "audit/audit_storage.hpp"
#include "audit/crawled_record.hpp"
#include "audit/run_cancellation.hpp"
#include "audit/run_status_writer.hpp"
#include "audit/score_combination.hpp"
#include "db/unfinished_save.hpp"

namespace zelqor::audit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSitePageRowSql =
    "INSERT INTO pages (run_id, url, requested_url, status_code, fetch_error, canonical_url, content_type, "
    "x_robots_tag, depth, response_ms, html_bytes, in_sitemap, indexable, internal_authority, internal_links, "
    "external_links, unique_internal_links, unique_external_links) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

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

enum class StepEnd { More, Finished, Cancelled };

// The save's position between its steps, and what every step writes from.
class SiteSave {
 public:
  SiteSave(std::int64_t run_id, const SiteCrawlResult& crawl, const SiteAnalysis& analysis,
           const settings::ScoringWeights& weights, bool local_applicable, std::string_view evidence_json_text,
           const std::optional<AppError>& failure)
      : run_id_(run_id),
        crawl_(crawl),
        analysis_(analysis),
        weights_(weights),
        local_applicable_(local_applicable),
        evidence_json_text_(evidence_json_text),
        failure_(failure) {}

  // One transaction under the lock: pages from where the last step stopped until `step_time` has
  // passed, and, once every page is in, the run's end. Nothing when the run reads cancelled.
  Result<StepEnd> write_step(db::DbState& db, Clock::duration step_time) {
    auto guard = ZQ_TRY(db.lock());
    db::Connection& connection = guard.connection();
    db::Transaction transaction = ZQ_TRY(connection.begin_transaction());
    if (ZQ_TRY(is_run_cancelled(connection, run_id_))) return StepEnd::Cancelled;
    if (!started_) ZQ_TRY_STATUS(db::mark_save_unfinished(connection, run_id_));
    ZQ_TRY_STATUS(write_pages(connection, Clock::now() + step_time));
    const bool finished = next_page_ == crawl_.pages.size();
    if (finished) ZQ_TRY_STATUS(write_run_end(connection));
    ZQ_TRY_STATUS(transaction.commit());
    started_ = true;
    return finished ? StepEnd::Finished : StepEnd::More;
  }

  // Whether an earlier step committed rows that a discard must remove.
  [[nodiscard]] bool started() const { return started_; }

 private:
  // At least one page, then more until the deadline. The statements are prepared for the step:
  // between steps the connection serves everybody else.
  Status<> write_pages(db::Connection& connection, Clock::time_point deadline) {
    RepeatedStatement page_insert(connection, kSitePageRowSql);
    PageDetailWriter details_writer(connection);
    while (next_page_ < crawl_.pages.size()) {
      ZQ_TRY_STATUS(write_page(connection, page_insert, details_writer, next_page_));
      ++next_page_;
      if (Clock::now() >= deadline) break;
    }
    return {};
  }

  Status<> write_page(db::Connection& connection, RepeatedStatement& page_insert, PageDetailWriter& details_writer,
                      std::size_t m) {
    const CrawlRecord& record = crawl_.pages[m];
    const std::uint8_t authority = m < analysis_.authority.size() ? analysis_.authority[m] : 0;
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
        ZQ_TRY(insert_site_page_row(connection, page_insert, run_id_, record, authority, links));
    const std::optional<ScoreBreakdown>& breakdown = analysis_.breakdowns[m];
    if (breakdown) {
      details.breakdown = &*breakdown;
      details.scores = combine_scores(*breakdown, weights_, local_applicable_);
    }
    details.findings = &analysis_.findings[m];
    return details_writer.write(run_id_, page_id, details);
  }

  Status<> write_run_end(db::Connection& connection) {
    ZQ_TRY_STATUS(insert_evidence(connection, run_id_, evidence_json_text_));
    if (failure_) {
      ZQ_TRY_STATUS(mark_run_failed(connection, run_id_, *failure_));
    } else {
      ZQ_TRY_STATUS(mark_run_done(connection, run_id_, analysis_.scores));
    }
    return db::mark_save_finished(connection, run_id_);
  }

  const std::int64_t run_id_;
  const SiteCrawlResult& crawl_;
  const SiteAnalysis& analysis_;
  const settings::ScoringWeights& weights_;
  const bool local_applicable_;
  const std::string_view evidence_json_text_;
  const std::optional<AppError>& failure_;
  std::size_t next_page_ = 0;
  bool started_ = false;
};

// Removes what the earlier steps of a save committed, a turn of the lock at a time.
Status<> discard_save(db::DbState& db, std::int64_t run_id, const SaveSteps& steps) {
  for (;;) {
    auto guard = ZQ_TRY(db.lock());
    if (ZQ_TRY(db::discard_unfinished_save_step(guard.connection(), run_id, std::max<std::int64_t>(steps.discard_rows, 1)))) {
      return {};
    }
  }
}

}  // namespace

Status<> store_site_audit(db::DbState& db, std::int64_t run_id, const SiteCrawlResult& crawl,
                          const SiteAnalysis& analysis, const settings::ScoringWeights& weights,
                          bool local_applicable, std::string_view evidence_json_text,
                          const std::optional<AppError>& failure, const SaveSteps& steps, std::stop_token stop) {
  // The analysis makes one entry per record; anything else is a programming error.
  if (analysis.breakdowns.size() != crawl.pages.size() || analysis.findings.size() != crawl.pages.size()) {
    throw std::logic_error("site analysis does not cover every crawl record");
  }
  SiteSave save(run_id, crawl, analysis, weights, local_applicable, evidence_json_text, failure);
  for (;;) {
    // The process is ending: what the steps wrote stays marked unfinished, and the next start
    // removes it together with the run's interruption.
    if (stop.stop_requested()) return {};
    const Result<StepEnd> step = save.write_step(db, steps.step_time);
    if (!step.ok()) {
      // The failed step rolled back; the earlier ones are undone as far as the workspace lets us.
      // Whatever stays marked unfinished is removed at the next start.
      if (save.started()) (void)discard_save(db, run_id, steps);
      return step.error();
    }
    switch (*step) {
      case StepEnd::Finished: return {};
      case StepEnd::Cancelled: return save.started() ? discard_save(db, run_id, steps) : Status<>();
      case StepEnd::More: break;
    }
    if (steps.between_steps) steps.between_steps();
  }
}

}  // namespace zelqor::audit
