#pragma once

// One backlink discovery as its row in backlink_discoveries holds it, and the texts the
// discovery writes there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::backlinks {

enum class DiscoveryStatus { Pending, Running, Done, Cancelled, Failed };

// "running", "done", "cancelled" and "failed" read as their variants; every other text, "pending"
// included, reads as Pending.
DiscoveryStatus parse_discovery_status(std::string_view text);
std::string_view variant_name(DiscoveryStatus status);

inline constexpr std::string_view kDiscoveryCompleteDetail =
    "Bounded local discovery complete. Coverage reflects the explored citation and entity graph, not the entire "
    "public web.";
inline constexpr std::string_view kNoSeedDetail =
    "No external seed pages were found. Run a fresh site audit after adding relevant citations or entity "
    "profiles.";
inline constexpr std::string_view kCancelledDetail = "Cancelled by user.";
inline constexpr std::string_view kDiscoveryRunningMessage = "Backlink discovery is already running for this site.";

struct BacklinkDiscovery {
  std::int64_t id = 0;
  std::int64_t target_id = 0;
  DiscoveryStatus status = DiscoveryStatus::Pending;
  std::uint32_t pages_scanned = 0;
  std::uint32_t sources_found = 0;
  std::uint32_t max_pages = 0;
  std::string started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> detail;
};

// The columns discovery_row reads, in its order.
inline constexpr std::string_view kDiscoveryColumns =
    "id, target_id, status, pages_scanned, sources_found, max_pages, started_at, completed_at, detail";

// The counters keep the low 32 bits of what is stored; a value of the wrong storage type makes the
// row unreadable.
Result<BacklinkDiscovery> discovery_row(const db::Statement& row);

// Keys in field order; absent values are null.
void to_json(nlohmann::ordered_json& json, const BacklinkDiscovery& discovery);

}  // namespace zelqor::backlinks
