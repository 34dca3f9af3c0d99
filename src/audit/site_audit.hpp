#pragma once

// A site-crawl audit from its first progress text to its stored results: settings, budget, the
// crawl, the analysis and the one storing transaction, with the run's cancellation checked after
// the crawl and again before the storage.

#include <cstdint>
#include <stop_token>

#include "audit/audit_task.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// The smaller of the mode's and the settings' budgets, each raised to at least 5, and 1000.
std::uint32_t site_page_budget(std::uint32_t mode_max_pages, std::uint32_t settings_max_pages);

inline constexpr std::string_view kNoAuditablePagesMessage = "The site crawl did not produce any auditable pages.";

// Success also covers a run found cancelled (nothing more is written) and a process stop (the
// run is abandoned to the next start's recovery). The caller records an error as the failure.
Status<> run_site_audit(db::DbState& db, const AuditOptions& options, const url::Url& site_root, std::int64_t run_id,
                        std::uint32_t mode_max_pages, bool local_applicable, std::stop_token stop);

}  // namespace zelqor::audit
