/*
 * Converts Backlink records from their database row and into the JSON sent to the page. Status and
 * origin take two text forms: lower-case stored texts, read and written through status_from_text
 * and stored_text, and capitalised variant names for JSON. backlink_row reads the columns by
 * position, in kBacklinkColumns order.
 */
#include "backlinks/backlink.hpp"

#include "backlinks/row_values.hpp"

namespace zelqor::backlinks {
namespace {

// The inverse of stored_text for its four texts; any other text, including an empty one, falls to
// Unreachable.
BacklinkStatus status_from_text(std::string_view text) {
  if (text == "live") return BacklinkStatus::Live;
  if (text == "nofollow") return BacklinkStatus::Nofollow;
  if (text == "missing") return BacklinkStatus::Missing;
  return BacklinkStatus::Unreachable;
}

}  // namespace

// The Unreachable case breaks out instead of returning, so the return after the switch also covers
// a value outside the enumerators.
std::string_view stored_text(BacklinkStatus status) {
  switch (status) {
    case BacklinkStatus::Live: return "live";
    case BacklinkStatus::Nofollow: return "nofollow";
    case BacklinkStatus::Missing: return "missing";
    case BacklinkStatus::Unreachable: break;
  }
  return "unreachable";
}

std::string_view variant_name(BacklinkStatus status) {
  switch (status) {
    case BacklinkStatus::Live: return "Live";
    case BacklinkStatus::Nofollow: return "Nofollow";
    case BacklinkStatus::Missing: return "Missing";
    case BacklinkStatus::Unreachable: break;
  }
  return "Unreachable";
}

// Anything other than Discovered is sent as Manual.
std::string_view variant_name(BacklinkOrigin origin) {
  return origin == BacklinkOrigin::Discovered ? "Discovered" : "Manual";
}

Result<Backlink> backlink_row(const db::Statement& row) {
  Backlink backlink;
  backlink.id = ZQ_TRY(row.read_int64(0));
  backlink.target_id = ZQ_TRY(row.read_int64(1));
  backlink.source_url = ZQ_TRY(row.read_text(2));
  backlink.status = status_from_text(ZQ_TRY(row.read_text(3)));
  backlink.anchor_text = ZQ_TRY(row.read_optional_text(4));
  backlink.rel = ZQ_TRY(row.read_optional_text(5));
  // The range check runs on the 64-bit value before the cast, so 70000 is refused rather than
  // wrapping to 4464.
  if (const std::optional<std::int64_t> http_status = ZQ_TRY(row.read_optional_int64(6))) {
    if (*http_status < 0 || *http_status > 0xFFFF) return AppError::database("HTTP status out of range");
    backlink.http_status = static_cast<std::uint16_t>(*http_status);
  }
  backlink.detail = ZQ_TRY(row.read_optional_text(7));
  // Only the exact text "discovered" gives Discovered.
  backlink.origin = ZQ_TRY(row.read_text(8)) == "discovered" ? BacklinkOrigin::Discovered : BacklinkOrigin::Manual;
  backlink.checked_at = ZQ_TRY(row.read_text(9));
  return backlink;
}

void to_json(nlohmann::ordered_json& json, const Backlink& backlink) {
  // The object starts empty and ordered_json keeps insertion order, so the keys come out in the
  // order they are written below.
  json = nlohmann::ordered_json::object();
  json["id"] = backlink.id;
  json["target_id"] = backlink.target_id;
  json["source_url"] = backlink.source_url;
  json["status"] = variant_name(backlink.status);
  json["anchor_text"] = optional_json(backlink.anchor_text);
  json["rel"] = optional_json(backlink.rel);
  json["http_status"] = optional_json(backlink.http_status);
  json["detail"] = optional_json(backlink.detail);
  json["origin"] = variant_name(backlink.origin);
  json["checked_at"] = backlink.checked_at;
}

}  // namespace zelqor::backlinks
