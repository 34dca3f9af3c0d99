#pragma once

// The statements of backlink discoveries: the commands' insert, read and cancel, and the crawl's
// progress, completion, failure and frontier writes. Each locks the database for one statement
// (the start for its check-and-insert). Every write of the crawl carries status != 'cancelled',
// so a cancelled discovery keeps its status, time and detail whatever the crawl still does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backlinks/discovery_record.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"
#include "url/url.hpp"

namespace zelqor::backlinks {

// Seeds come from at most this many distinct stored links.
inline constexpr int kSeedQueryLimit = 200;

// Checks that the target exists (AuditNotFound otherwise) and that none of its discoveries is
// pending or running (Crawl "already running" otherwise), then inserts the new one as "pending"
// with the budget, all under one hold of the lock. Returns the new id.
Result<std::int64_t> insert_pending_discovery(db::DbState& db, std::int64_t target_id, std::uint32_t max_pages);

// The target's latest discovery (highest id), or none.
Result<std::optional<BacklinkDiscovery>> latest_discovery(db::DbState& db, std::int64_t target_id);

// A pending or running discovery becomes cancelled; any other row is left as it is.
Status<> cancel_discovery(db::DbState& db, std::int64_t discovery_id);

// The stored status text of a discovery.
Result<std::string> discovery_status_text(db::DbState& db, std::int64_t discovery_id);

Status<> update_discovery_progress(db::DbState& db, std::int64_t discovery_id, std::uint32_t pages,
                                   std::uint32_t sources);
Status<> complete_discovery(db::DbState& db, std::int64_t discovery_id, std::uint32_t pages, std::uint32_t sources,
                            std::string_view detail);
// Stores "failed" with the error's display text, line breaks turned into blanks. Best effort:
// nothing is reported when it cannot be written.
void fail_discovery(db::DbState& db, std::int64_t discovery_id, const AppError& error);

// The target's backlinks with origin "discovered", from every discovery; low 32 bits.
Result<std::uint32_t> count_discovered_backlinks(db::DbState& db, std::int64_t target_id);

Status<> insert_frontier_url(db::DbState& db, std::int64_t discovery_id, const std::string& url, std::uint8_t depth);
// An empty detail is stored as NULL.
Status<> update_frontier_status(db::DbState& db, std::int64_t discovery_id, const std::string& url,
                                std::string_view status, std::string_view detail);

// The distinct external and entity links of the target's latest done run, at most 200, each
// parsed as an absolute URL; rows that are not text or do not parse are skipped.
Result<std::vector<url::Url>> load_discovery_seeds(db::DbState& db, std::int64_t target_id);

}  // namespace zelqor::backlinks
