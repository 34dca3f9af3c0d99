#include "audit/site_audit.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "audit/crawl_pacing.hpp"
#include "audit/run_cancellation.hpp"
#include "audit/run_progress.hpp"
#include "audit/run_status_writer.hpp"
#include "audit/site_analysis.hpp"
#include "audit/site_audit_storage.hpp"
#include "audit/site_crawl.hpp"
#include "crawler/http_client.hpp"
#include "settings/governor.hpp"
#include "settings/settings_store.hpp"

namespace zelqor::audit {
namespace {

constexpr std::uint32_t kMinPageBudget = 5;

// A crawl in which every page fetch failed read no page at all: its report would be all zeros
// with nothing to say why. The failure carries the root's fetch error (else the first one) in
// the form a failed single-page audit gives. Pages kept out by robots.txt were never fetched and
// do not count either way; a crawl that fetched nothing at all is no such failure.
std::optional<AppError> unreachable_site_failure(const SiteCrawlResult& crawl) {
  const CrawlRecord* cause = nullptr;
  for (const CrawlRecord& record : crawl.pages) {
    if (record.fetch_error == kDisallowedByRobotsText) continue;
    if (record.final_url || !record.fetch_error) return std::nullopt;  // a response came
    const bool is_root = record.depth == 0 && !record.in_sitemap;
    if (cause == nullptr || is_root) cause = &record;
  }
  if (cause == nullptr) return std::nullopt;
  return AppError::crawl(*cause->fetch_error);
}

}  // namespace

std::uint32_t site_page_budget(std::uint32_t mode_max_pages, std::uint32_t settings_max_pages) {
  return std::min({std::max(mode_max_pages, kMinPageBudget), std::max(settings_max_pages, kMinPageBudget),
                   kMaxCrawlPages});
}

Status<> run_site_audit(db::DbState& db, const AuditOptions& options, const url::Url& site_root, std::int64_t run_id,
                        std::uint32_t mode_max_pages, bool local_applicable, std::stop_token stop) {
  const settings::Settings user_settings = ZQ_TRY(settings::load_settings(db));
  const std::uint32_t budget = site_page_budget(mode_max_pages, user_settings.crawl.max_pages);
  ZQ_TRY_STATUS(set_run_status(db, run_id, crawling_status(0, budget)));

  auto client = crawler::build_http_client(options.client_options(user_settings.crawl.user_agent));
  if (!client.ok()) return AppError::crawl(client.error());

  const SiteCrawlConfig config{
      .client = std::move(client).value(),
      .root_url = site_root,
      .user_agent = user_settings.crawl.user_agent,
      .crawl_concurrency = settings::compute_governor_state().crawl_concurrency,
      .max_pages = budget,
      .rate_limit_rps = user_settings.crawl.rate_limit_rps,
      .respect_robots_txt = user_settings.crawl.respect_robots_txt,
      .robots_request = options.robots_request,
      .sitemap_request = options.sitemap_request,
  };
  std::optional<SiteCrawlResult> crawl;
  {
    WakeablePacing pacing(options.run_wakes.get(), run_id, stop);
    crawl = crawl_site(config, run_id, db, CrawlEnvironment{pacing, stop, {}});
  }
  // The process is ending: leave the run to the next start's recovery.
  if (!crawl || stop.stop_requested()) return {};
  if (ZQ_TRY(is_run_cancelled(db, run_id))) return {};
  if (crawl->pages.empty()) return AppError::crawl(std::string(kNoAuditablePagesMessage));

  const std::size_t recorded = crawl->pages.size();
  ZQ_TRY_STATUS(set_run_status(db, run_id, analyzing_status(0, recorded)));
  const SiteAnalysis analysis =
      analyze_site(run_id, site_root, *crawl, user_settings.scoring, local_applicable);
  ZQ_TRY_STATUS(set_run_status(db, run_id, analyzing_status(recorded, recorded)));
  ZQ_TRY_STATUS(set_run_status(db, run_id, kScoringStatus));

  if (ZQ_TRY(is_run_cancelled(db, run_id))) return {};
  const std::string evidence_text = ZQ_TRY(evidence_json(analysis.evidence));
  return store_site_audit(db, run_id, *crawl, analysis, user_settings.scoring, local_applicable, evidence_text,
                          unreachable_site_failure(*crawl), options.save_steps, stop);
}

}  // namespace zelqor::audit
