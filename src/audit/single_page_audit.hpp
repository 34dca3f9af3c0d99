#pragma once

// Auditing exactly one URL: fetch, accept or record the failed page, then extract, judge, score
// and store the page in one transaction.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include "audit/audit_task.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// The media type of a Content-Type value: up to the first ";", trimmed, ASCII lower-cased. The
// page is HTML when that is text/html or application/xhtml+xml, or when there is no value.
bool is_html_media_type(std::optional<std::string_view> content_type);

// The audit's status writes, fetch and storage. Success also covers a run cancelled before its
// analysis (nothing more is written) and a process stop during the fetch. The caller records an
// error as the run's failure.
Status<> run_single_page_audit(db::DbState& db, const AuditOptions& options, const url::Url& url,
                               std::int64_t run_id, bool local_applicable, std::stop_token stop);

}  // namespace zelqor::audit
