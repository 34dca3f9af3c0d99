#pragma once

// Command handlers of the backlinks folder: checking one known source, the backlink list, the
// discovery's start, latest record and cancel, and the link totals of a site. Each returns its
// reply value or an AppError; the application's command table binds them to their names and
// arguments. None holds the database lock across a network wait.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backlinks/backlink.hpp"
#include "backlinks/discovery_crawl.hpp"
#include "backlinks/link_insights.hpp"
#include "auth/auth_state.hpp"
#include "base/background_tasks.hpp"
#include "base/result.hpp"
#include "crawler/html_document.hpp"
#include "db/db_state.hpp"

namespace zelqor::backlinks {

inline constexpr std::string_view kVerifierUserAgent = "zelqor/0.1 backlink-verifier";
inline constexpr std::string_view kSameDomainMessage = "A backlink source must be on a different domain.";
inline constexpr std::string_view kDiscoveryNotStartedMessage = "The backlink discovery could not be started.";
inline constexpr std::string_view kCheckStoppedMessage = "The source was not checked: Zelqor is closing.";
inline constexpr std::uint32_t kDefaultDiscoveryBudget = 100;
inline constexpr std::uint32_t kMinDiscoveryBudget = 10;
inline constexpr std::uint32_t kMaxDiscoveryBudget = 250;

// Fetches the source URL as the user gave it (no robots.txt, no private-network guard, no crawl
// settings), looks for a link to the target's host and stores the verdict. An unreachable source
// is a stored record, not a failure; so is a page the parser gives up on within `parse_budget`.
// A stop request (the application is ending) aborts the fetch and the parse and stores nothing:
// Crawl "The source was not checked: Zelqor is closing.".
Result<Backlink> check_backlink(db::DbState& db, std::int64_t target_id, std::string_view source_url,
                                std::stop_token stop = {}, const crawler::ParseBudget& parse_budget = {});

// Latest check first, the higher id first among equal times.
Result<std::vector<Backlink>> list_backlinks(db::DbState& db, std::int64_t target_id);

// 100 when absent; otherwise kept within 10..250.
std::uint32_t discovery_budget(std::optional<std::uint32_t> max_pages);

// Inserts the discovery and starts its crawl on `tasks`. Replies the new discovery's id.
Result<std::int64_t> start_backlink_discovery(db::DbState& db, BackgroundTasks& tasks, const DiscoveryOptions& options,
                                              std::int64_t target_id, std::optional<std::uint32_t> max_pages);

// The target's latest discovery as its JSON object, or null when it has none.
Result<nlohmann::ordered_json> get_backlink_discovery(db::DbState& db, std::int64_t target_id);

// A pending or running discovery becomes cancelled; anything else is left as it is.
Status<> cancel_backlink_discovery(db::DbState& db, std::int64_t discovery_id);

// The link totals come from the latest finished audit the owner rule shows to the caller.
Result<LinkInsights> get_link_insights(db::DbState& db, auth::AuthState& auth, std::int64_t target_id);

}  // namespace zelqor::backlinks
