/*
 * Runs one audit request according to its mode and records a failure on the run. run_audit
 * dispatches through audit_by_mode, turns any exception into a crawl error, and marks the run
 * failed only when the audit returned an error; a successful audit stores its own result.
 */
#include "audit/audit_task.hpp"

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "audit/run_status_writer.hpp"
#include "audit/single_page_audit.hpp"
#include "audit/site_audit.hpp"
#include "crawler/url_limit.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::audit {

crawler::HttpClientOptions AuditOptions::client_options(std::string user_agent) const {
  return crawler::HttpClientOptions{
      .user_agent = std::move(user_agent), .request_timeout = request_timeout, .url_limit = crawler::kCrawlUrlLimit};
}

namespace {

// The audit of the run's mode; nullopt for a mode that has no audit and writes nothing.
std::optional<Status<>> audit_by_mode(db::DbState& db, const AuditOptions& options, const AuditRequest& request,
                                      const StopSignal& stop) {
  return std::visit(
      [&](const auto& kind) -> std::optional<Status<>> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, AuditMode::SingleUrl>) {
          return run_single_page_audit(db, options, request.url, request.run_id, request.local_applicable,
                                       stop.token());
        } else if constexpr (std::is_same_v<Kind, AuditMode::SiteCrawl>) {
          // A site audit starts at the root of the requested URL's site, not at the URL itself.
          return run_site_audit(db, options, crawler::site_root_url(request.url), request.run_id, kind.max_pages,
                                request.local_applicable, stop.token());
        } else {
          return std::nullopt;
        }
      },
      request.mode.kind);
}

}  // namespace

void run_audit(db::DbState& db, const AuditOptions& options, const AuditRequest& request, const StopSignal& stop) {
  std::optional<Status<>> outcome;
  // No exception leaves this function: each becomes a crawl error, which carries the exception's
  // message when it is a std::exception.
  try {
    outcome = audit_by_mode(db, options, request, stop);
  } catch (const std::exception& error) {
    outcome = Status<>(AppError::crawl(std::string("Unexpected audit error: ") + error.what()));
  } catch (...) {
    outcome = Status<>(AppError::crawl("Unexpected audit error."));
  }
  // A Competitor mode yields nullopt and leaves the run row untouched. A successful audit has
  // already written its rows, so only an error reaches set_run_failed.
  if (outcome && !outcome->ok()) set_run_failed(db, request.run_id, outcome->error());
}

}  // namespace zelqor::audit
