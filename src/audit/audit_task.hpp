#pragma once

// The background task that carries one run from "pending" to its end. Everything it achieves or
// suffers is written into the run's row; nothing is returned.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audit/audit_mode.hpp"
#include "audit/crawl_pacing.hpp"
#include "audit/site_audit_storage.hpp"
#include "base/background_tasks.hpp"
#include "crawler/html_document.hpp"
#include "crawler/http_client.hpp"
#include "crawler/request_limits.hpp"
#include "db/db_state.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// Process-wide knobs and shared state of the audits; tests shorten the time-out and change the
// parse limits.
struct AuditOptions {
  std::chrono::milliseconds request_timeout{std::chrono::seconds(30)};
  // The pauses of the site crawls in progress, which cancelling a run cuts short. Shared by every
  // copy of the options.
  std::shared_ptr<RunWakes> run_wakes = std::make_shared<RunWakes>();
  // Limits of each page's parse; the audit adds its own interruption (a stop of the process or a
  // cancel of the run).
  crawler::ParseBudget parse_budget;
  // How a site audit's save is cut into turns of the workspace lock.
  SaveSteps save_steps;
  // The bounds of a site audit's robots.txt request and of each of its sitemap documents.
  crawler::RequestLimits robots_request = crawler::kRobotsTxtRequest;
  crawler::RequestLimits sitemap_request = crawler::kSitemapRequest;

  // The options of an audit's HTTP client: the settings' user agent, this time-out and the crawl's
  // URL limit, which a redirect may not pass either.
  [[nodiscard]] crawler::HttpClientOptions client_options(std::string user_agent) const;
};

struct AuditRequest {
  url::Url url;  // as start_audit validated it: absolute http(s), fragment removed
  AuditMode mode;
  std::int64_t run_id = 0;
  bool local_applicable = false;
};

// Runs the audit and records its failure, if any, as the run's "failed:" status. Never throws:
// an unexpected exception is recorded like any other failure. A stop request (the process is
// ending) abandons the run without a final write; the next start marks it interrupted.
void run_audit(db::DbState& db, const AuditOptions& options, const AuditRequest& request, const StopSignal& stop);

}  // namespace zelqor::audit
