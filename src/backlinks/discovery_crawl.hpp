#pragma once

// The backlink discovery crawl: from the external pages the target's latest finished audit cited,
// a bounded breadth-first crawl (depth 0 to 2) over other sites, looking for pages that link to
// the target. It runs on a background thread and talks to the commands only through its row:
// progress, the frontier and every backlink found are written as it goes, and a cancel (the row's
// status) is seen while a batch is built and before each batch.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "backlinks/host_guard.hpp"
#include "base/background_tasks.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"
#include "http/peer_address.hpp"

namespace zelqor::backlinks {

inline constexpr std::string_view kDiscoveryUserAgent = "zelqor/0.1 native-backlink-index";
inline constexpr std::size_t kMaxBatchVisits = 4;
inline constexpr std::uint32_t kMaxPagesPerHost = 20;
inline constexpr std::string_view kHostLimitDetail = "Host page limit reached.";
inline constexpr std::string_view kRobotsDisallowedDetail = "Disallowed by robots.txt.";

// Process-wide knobs of the discovery; tests shorten the waits and admit loopback addresses.
struct DiscoveryOptions {
  std::chrono::milliseconds batch_pause{350};
  std::chrono::milliseconds request_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds name_lookup_timeout{std::chrono::seconds(5)};
  // Which addresses may be contacted: the early host guard and every connection of the client.
  http::PeerAddressPolicy address_policy;  // empty: is_public_address
  // The machine's own addresses, refused whatever the policy says; read at the start of each
  // discovery. Empty: local_interface_addresses.
  std::function<std::vector<http::PeerAddress>()> interface_addresses;
  NameResolver resolver;                      // empty: the system's, with name_lookup_timeout
};

struct DiscoveryRequest {
  std::int64_t discovery_id = 0;
  std::int64_t target_id = 0;
  std::uint32_t max_pages = 100;  // the budget, already kept within 10..250
};

// The crawl. Success covers a finished crawl, a cancelled one (nothing more is written once the
// row reads "cancelled") and one abandoned because the application is ending.
Status<> discover_backlinks(db::DbState& db, const DiscoveryOptions& options, const DiscoveryRequest& request,
                            const StopSignal& stop);

// The background task: runs the crawl and stores its failure as the row's "failed" status with
// the error's display text. Never throws. A crawl abandoned because the application is ending
// writes nothing; the next start marks it interrupted.
void run_backlink_discovery(db::DbState& db, const DiscoveryOptions& options, const DiscoveryRequest& request,
                            const StopSignal& stop);

}  // namespace zelqor::backlinks
