#pragma once

// The link totals of one site: the four per-page link counts summed over the pages of its latest
// done audit (of those the caller may see), and its backlink records counted by status.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "db/db_state.hpp"

namespace zelqor::backlinks {

struct LinkInsights {
  std::uint32_t internal_links = 0;
  std::uint32_t external_links = 0;
  std::uint32_t unique_internal_links = 0;
  std::uint32_t unique_external_links = 0;
  std::uint32_t backlinks_total = 0;
  std::uint32_t backlinks_live = 0;
  std::uint32_t backlinks_nofollow = 0;
  std::uint32_t backlinks_missing = 0;  // "missing" and "unreachable" together

  friend bool operator==(const LinkInsights&, const LinkInsights&) = default;
};

// Both queries run under one hold of the lock. The link totals are those of the latest done
// audit that the owner rule shows to the caller with `subject` (none: signed out). A failure of
// the link totals leaves them 0; a failure of the backlink counts is a Database error.
Result<LinkInsights> load_link_insights(db::DbState& db, std::int64_t target_id,
                                        const std::optional<std::string>& subject);

void to_json(nlohmann::ordered_json& json, const LinkInsights& insights);

}  // namespace zelqor::backlinks
