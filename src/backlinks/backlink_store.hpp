#pragma once

// The backlinks table: at most one row per target and source URL, written by an upsert on that
// pair from a manual check and from the discovery crawl, and read back as Backlink records.

#include <cstdint>
#include <string>
#include <vector>

#include "backlinks/backlink.hpp"
#include "backlinks/source_check.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"

namespace zelqor::backlinks {

// The root URL text of a target; AuditNotFound when the row is missing or cannot be read, and
// Database only for a poisoned lock.
Result<std::string> load_target_root(db::DbState& db, std::int64_t target_id);

// Stores the outcome of a manual check and reads the row back. A new row takes the origin
// "manual"; an existing row keeps its origin and id.
Result<Backlink> store_checked_backlink(db::DbState& db, std::int64_t target_id, const std::string& source_url,
                                        const SourceCheck& check);

// Stores a backlink the discovery found: a new row, or an existing one (a manual one included),
// becomes "discovered".
Status<> store_discovered_backlink(db::DbState& db, std::int64_t target_id, const std::string& source_url,
                                   const SourceCheck& check);

// The target's backlinks, latest check first, the higher id first among equal times. Rows that
// cannot be read are left out.
Result<std::vector<Backlink>> list_target_backlinks(db::DbState& db, std::int64_t target_id);

}  // namespace zelqor::backlinks
