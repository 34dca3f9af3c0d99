#pragma once

// The texts a run's `status` column holds. A run is inserted as "pending", moves through
// "crawling:{done}:{total}", "analyzing:{done}:{total}" and "scoring", and ends as "done",
// "cancelled" or "failed:{reason}". The writers (audit), the readers (runs) and the start-up
// recovery (here) all take them from this one place.

#include <string_view>

namespace zelqor::db {

inline constexpr std::string_view kPendingStatus = "pending";
inline constexpr std::string_view kCrawlingStatusPrefix = "crawling:";
inline constexpr std::string_view kAnalyzingStatusPrefix = "analyzing:";
inline constexpr std::string_view kScoringStatus = "scoring";
inline constexpr std::string_view kDoneStatus = "done";
inline constexpr std::string_view kCancelledStatus = "cancelled";
inline constexpr std::string_view kFailedStatusPrefix = "failed:";
inline constexpr std::string_view kInterruptedRunStatus = "failed:Audit was interrupted before completion.";

// The statuses above that are not an end, as a parenthesised SQL condition on `status` to be
// joined into a WHERE clause: the recovery at start, the one-audit-per-site check and the failing
// of runs left without a live task must all agree on it.
inline constexpr std::string_view kRunIsActiveSql =
    "(status IN ('pending', 'scoring') OR status LIKE 'crawling:%' OR status LIKE 'analyzing:%')";

}  // namespace zelqor::db
