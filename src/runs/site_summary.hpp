#pragma once

// One audited target as list_sites returns it, with a summary of its latest run.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "audit/scores.hpp"
#include "runs/run_status.hpp"

namespace zelqor::runs {

struct SiteSummary {
  std::int64_t id = 0;
  std::string root_url;
  std::string hostname;
  std::string created_at;
  std::uint32_t audit_count = 0;
  std::optional<std::int64_t> latest_run_id;
  std::optional<RunStatus> latest_status;
  std::optional<audit::PageScores> latest_scores;
  std::optional<std::string> last_audited_at;
};

// The host of the root URL as the URL standard writes it (no port); the text itself when it does
// not parse or has no host.
std::string site_hostname(const std::string& root_url);

// Keys in field order; absent values are null.
void to_json(nlohmann::ordered_json& json, const SiteSummary& site);

}  // namespace zelqor::runs
