/*
 * Audits one URL from fetch to storage. run_single_page_audit writes the crawling status, loads
 * settings, builds an HTTP client and fetches the page while a RunInterruption watches the stop
 * token and the run's cancellation. A failed fetch, an error status or a non-HTML type is stored
 * as a failed page and returned as a crawl error. An accepted page moves the status to analyzing.
 * analyse_and_store then extracts the page, computes its shared signals, scores, findings and
 * evidence, and hands them all to store_single_page_audit in one call.
 */
#include "audit/single_page_audit.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "audit/audit_storage.hpp"
#include "audit/crawled_record.hpp"
#include "audit/page_findings.hpp"
#include "audit/page_scoring.hpp"
#include "audit/page_signals.hpp"
#include "audit/page_urls.hpp"
#include "audit/run_cancellation.hpp"
#include "audit/run_evidence.hpp"
#include "audit/run_progress.hpp"
#include "audit/run_status_writer.hpp"
#include "audit/score_combination.hpp"
#include "base/ascii_case.hpp"
#include "base/http_status.hpp"
#include "base/text.hpp"
#include "crawler/http_client.hpp"
#include "crawler/page_extraction.hpp"
#include "crawler/page_fetch.hpp"
#include "crawler/url_scope.hpp"
#include "settings/settings_store.hpp"

namespace zelqor::audit {
namespace {

std::string fetch_failure_message(const crawler::FetchError& error) {
  // A timeout gets a fixed message; any other fetch error is reported with its own message text.
  if (error.is_timeout()) return "The website did not respond within 30 seconds.";
  return fmt::format("Network error: {}", error.message());
}

// Why the fetched page cannot be audited, or none when it can.
std::optional<std::string> refusal_message(const crawler::FetchedPage& page) {
  // The status is checked before the media type, so an error page served as HTML is refused for
  // its status.
  if (is_error_status(page.status_code)) return fmt::format("HTTP request failed with status {}.", page.status_code);
  if (!is_html_media_type(optional_view(page.content_type))) {
    // Reaching this line means a Content-Type was present, since is_html_media_type accepts a
    // missing one, so dereferencing it is valid.
    return fmt::format("The URL returned {}, not an HTML document.", *page.content_type);
  }
  return std::nullopt;
}

// Records the page that could not be audited, then fails with its message (or with the record's
// own error when the row cannot be written).
Status<> fail_with_page(db::DbState& db, std::int64_t run_id, const FailedPage& page) {
  // The failed-page row is written before the error is returned, so the run keeps the details of
  // what was fetched.
  ZQ_TRY_STATUS(insert_failed_page(db, run_id, page));
  return AppError::crawl(std::string(page.fetch_error));
}

RunEvidence single_page_evidence(std::int64_t run_id, const crawler::FetchedPage& page,
                                 const std::optional<url::Url>& canonical, bool indexable, bool render_risk) {
  RunEvidence evidence;
  evidence.run_id = run_id;
  evidence.pages_crawled = 1;
  // With a single page every page figure is 0 or 1, and the canonical coverage is 0 or 100.
  evidence.indexable_pages = indexable ? 1 : 0;
  evidence.average_response_ms = page.response_ms;
  evidence.canonical_coverage_percent = canonical ? 100 : 0;
  // A conflict here means a canonical that points off the fetched page's site.
  evidence.canonical_conflicts = canonical && !crawler::same_site(*canonical, page.final_url) ? 1 : 0;
  evidence.client_render_risk_pages = render_risk ? 1 : 0;
  // The lone page is the only entry in the top authority list.
  evidence.top_authority_pages.push_back(AuthorityPage{page.final_url.href(), 100, 0, 0});
  return evidence;
}

// Extracts, judges, scores and stores the accepted page. A parse given up because the process is
// stopping or the run was cancelled stores nothing.
Status<> analyse_and_store(db::DbState& db, const AuditOptions& options, const settings::Settings& user_settings,
                           const crawler::FetchedPage& page, std::int64_t run_id, bool local_applicable,
                           RunInterruption& interruption) {
  // The budget is copied so the interruption check can be attached without changing the shared
  // options.
  crawler::ParseBudget budget = options.parse_budget;
  budget.interrupted = [&interruption] { return interruption(); };
  std::optional<crawler::ParsedPage> extracted = crawler::extract_page(page.body, page.final_url, budget);
  // extract_page yields no page when the parse was given up; returning success here writes nothing
  // for the page.
  if (!extracted) return {};
  crawler::ParsedPage& parsed = *extracted;
  // Before the page is judged: URLs past the limit add notes.
  const std::optional<url::Url> canonical =
      take_page_urls(parsed, optional_view(page.link_header), page.final_url).canonical;

  // The rules and the scores share one computation of the page's signals.
  const PageSignals signals = compute_page_signals(
      parsed, ResponseTexts{optional_view(page.content_type), optional_view(page.link_header),
                            optional_view(page.x_robots_tag)});
  ScoreBreakdown breakdown = score_page(PageContext{
      .content_type = optional_view(page.content_type),
      .x_robots_tag = optional_view(page.x_robots_tag),
      .response_ms = page.response_ms,
      .html_bytes = page.html_bytes,
      .page = parsed,
      .status_code = page.status_code,
      .is_https = page.final_url.scheme() == "https",
      .redirected = page.requested_url.href() != page.final_url.href(),
  }, signals);
  // The local sub-scores are cleared so that the stored breakdown and its JSON carry null for them
  // when local scoring does not apply.
  if (!local_applicable) {
    breakdown.local_nap.reset();
    breakdown.local_schema.reset();
    breakdown.local_relevance.reset();
  }
  // The weights come from the settings loaded at the start of run_single_page_audit.
  const PageScores scores = combine_scores(breakdown, user_settings.scoring, local_applicable);

  const std::vector<Finding> findings = page_findings(PageFindingInput{
      .page = parsed,
      .status_code = page.status_code,
      .final_url = page.final_url,
      .requested_url = page.requested_url,
      .html_bytes = page.html_bytes,
      .response_ms = page.response_ms,
      .content_type = optional_view(page.content_type),
      .link_header = optional_view(page.link_header),
      .x_robots_tag = optional_view(page.x_robots_tag),
      .local_applies = local_applicable,
  }, signals);

  // Indexability is decided from the same signals together with the HTTP status.
  const bool indexable = is_indexable(signals, page.status_code);
  const RunEvidence evidence =
      single_page_evidence(run_id, page, canonical, indexable, client_render_risk(parsed, signals.word_count));
  // A failure to serialise the evidence ends the audit before anything is stored.
  const std::string evidence_text = ZQ_TRY(evidence_json(evidence));

  // The page, its scores, findings and evidence go to storage together, and only after every
  // derived value has been computed.
  return store_single_page_audit(
      db, run_id,
      SinglePageResult{page, parsed, breakdown, scores, findings, canonical, indexable, link_counts(&parsed, {})},
      evidence_text);
}

}  // namespace

bool is_html_media_type(std::optional<std::string_view> content_type) {
  // A missing Content-Type counts as HTML, so a server that omits the header is still audited.
  if (!content_type) return true;
  const std::string_view value = *content_type;
  // Example: "Text/HTML; charset=utf-8" is cut to "Text/HTML", which matches text/html ignoring
  // case.
  const std::string_view media_type = text::trim(value.substr(0, value.find(';')));
  return equals_ignoring_ascii_case(media_type, "text/html") ||
         equals_ignoring_ascii_case(media_type, "application/xhtml+xml");
}

Status<> run_single_page_audit(db::DbState& db, const AuditOptions& options, const url::Url& url,
                               std::int64_t run_id, bool local_applicable, std::stop_token stop) {
  // The status is written before settings load, so the run already shows crawling 0 of 1 if a
  // later step fails.
  ZQ_TRY_STATUS(set_run_status(db, run_id, crawling_status(0, 1)));
  const settings::Settings user_settings = ZQ_TRY(settings::load_settings(db));

  auto client = crawler::build_http_client(options.client_options(user_settings.crawl.user_agent));
  // A client that cannot be built fails the run as a crawl error before any fetch is attempted.
  if (!client.ok()) return AppError::crawl(client.error());

  RunInterruption interruption(db, run_id, stop);
  // The callback lets the transfer check the same interruption while it runs, so a cancel can
  // abort it.
  auto fetched = crawler::fetch_page(**client, url, stop, [&interruption] { return interruption(); });
  // The process is ending, or the run was cancelled during the fetch: the aborted transfer is not
  // the site's failure. A stopped run is left to the next start's recovery.
  if (stop.stop_requested() || interruption.happened()) return {};
  if (!fetched.ok()) {
    const std::string message = fetch_failure_message(fetched.error());
    // Without a response only the requested URL is known, so it fills both URL fields.
    return fail_with_page(db, run_id, FailedPage{.url = url.href(), .requested_url = url.href(), .fetch_error = message});
  }
  const crawler::FetchedPage& page = *fetched;
  if (const auto refusal = refusal_message(page)) {
    return fail_with_page(db, run_id,
                          FailedPage{
                              .url = page.final_url.href(),
                              .requested_url = page.requested_url.href(),
                              .status_code = page.status_code,
                              .fetch_error = *refusal,
                              .content_type = optional_view(page.content_type),
                              .x_robots_tag = optional_view(page.x_robots_tag),
                              .response_ms = page.response_ms,
                              .html_bytes = page.html_bytes,
                          });
  }

  // A cancel that lands between the fetch and the analysis stops the run here, before the
  // analyzing status is written or any analysis runs.
  if (ZQ_TRY(is_run_cancelled(db, run_id))) return {};
  ZQ_TRY_STATUS(set_run_status(db, run_id, analyzing_status(0, 1)));
  // analyzing 0:1 is the only analysis progress text this audit writes.
  return analyse_and_store(db, options, user_settings, page, run_id, local_applicable, interruption);
}

}  // namespace zelqor::audit
