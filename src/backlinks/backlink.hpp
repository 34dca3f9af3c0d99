#pragma once

// The backlink record: one page on another site that links (or once linked) to an audited site,
// as check_backlink and the discovery crawl store it and the backlink commands return it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::backlinks {

// The verdict on one source page.
enum class BacklinkStatus {
  Live,         // links to the target host without a nofollow token
  Nofollow,     // links to the target host with a nofollow token in rel
  Missing,      // fetched, but no link to the target host, or the HTML could not be inspected
  Unreachable,  // the fetch failed, or the page answered 400 or more
};

enum class BacklinkOrigin { Manual, Discovered };

// "live", "nofollow", "missing", "unreachable": the stored texts.
std::string_view stored_text(BacklinkStatus status);
// The variant names sent to the page.
std::string_view variant_name(BacklinkStatus status);
std::string_view variant_name(BacklinkOrigin origin);

struct Backlink {
  std::int64_t id = 0;
  std::int64_t target_id = 0;
  std::string source_url;
  BacklinkStatus status = BacklinkStatus::Unreachable;
  std::optional<std::string> anchor_text;
  std::optional<std::string> rel;
  std::optional<std::uint16_t> http_status;
  std::optional<std::string> detail;
  BacklinkOrigin origin = BacklinkOrigin::Manual;
  std::string checked_at;
};

// The ten columns every backlink query selects, in the order backlink_row reads them.
inline constexpr std::string_view kBacklinkColumns =
    "id, target_id, source_url, status, anchor_text, rel, http_status, detail, origin, checked_at";

// Reads the current row of a statement that selected kBacklinkColumns first. Unknown status
// texts read as Unreachable, unknown origins as Manual; a value of the wrong storage type, or an
// HTTP status outside 0..65535, makes the row unreadable.
Result<Backlink> backlink_row(const db::Statement& row);

// Keys in field order; absent values are null.
void to_json(nlohmann::ordered_json& json, const Backlink& backlink);

}  // namespace zelqor::backlinks
