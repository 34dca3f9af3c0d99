/*
 * Converts between a backlink_discoveries row and BacklinkDiscovery, and from there to JSON.
 * Stored status text maps to the enum, and the enum maps to a display name for JSON. discovery_row
 * reads columns by position, so a query must select kDiscoveryColumns in that order.
 */
#include "backlinks/discovery_record.hpp"

#include "backlinks/row_values.hpp"

namespace zelqor::backlinks {

DiscoveryStatus parse_discovery_status(std::string_view text) {
  if (text == "running") return DiscoveryStatus::Running;
  if (text == "done") return DiscoveryStatus::Done;
  if (text == "cancelled") return DiscoveryStatus::Cancelled;
  if (text == "failed") return DiscoveryStatus::Failed;
  // Unknown text falls back to Pending rather than failing, so a row with an unexpected status
  // still reads.
  return DiscoveryStatus::Pending;
}

std::string_view variant_name(DiscoveryStatus status) {
  switch (status) {
    case DiscoveryStatus::Pending: return "Pending";
    case DiscoveryStatus::Running: return "Running";
    case DiscoveryStatus::Done: return "Done";
    case DiscoveryStatus::Cancelled: return "Cancelled";
    // Failed breaks out to the shared return, which also answers any value outside the enum.
    case DiscoveryStatus::Failed: break;
  }
  return "Failed";
}

Result<BacklinkDiscovery> discovery_row(const db::Statement& row) {
  BacklinkDiscovery discovery;
  discovery.id = ZQ_TRY(row.read_int64(0));
  discovery.target_id = ZQ_TRY(row.read_int64(1));
  discovery.status = parse_discovery_status(ZQ_TRY(row.read_text(2)));
  // Stored as 64-bit integers; only the low 32 bits are kept, so a stored value of 2^32 + 5 reads
  // as 5.
  discovery.pages_scanned = low_32_bits(ZQ_TRY(row.read_int64(3)));
  discovery.sources_found = low_32_bits(ZQ_TRY(row.read_int64(4)));
  discovery.max_pages = low_32_bits(ZQ_TRY(row.read_int64(5)));
  discovery.started_at = ZQ_TRY(row.read_text(6));
  discovery.completed_at = ZQ_TRY(row.read_optional_text(7));
  discovery.detail = ZQ_TRY(row.read_optional_text(8));
  return discovery;
}

void to_json(nlohmann::ordered_json& json, const BacklinkDiscovery& discovery) {
  json = nlohmann::ordered_json::object();
  json["id"] = discovery.id;
  json["target_id"] = discovery.target_id;
  // The status goes out as its variant name, such as "Running", not as the stored text "running".
  json["status"] = variant_name(discovery.status);
  json["pages_scanned"] = discovery.pages_scanned;
  json["sources_found"] = discovery.sources_found;
  json["max_pages"] = discovery.max_pages;
  json["started_at"] = discovery.started_at;
  json["completed_at"] = optional_json(discovery.completed_at);
  json["detail"] = optional_json(discovery.detail);
}

}  // namespace zelqor::backlinks
