#pragma once

// One run as get_run and list_runs return it, and the rule that decides when a run's category
// scores are shown.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "audit/audit_mode.hpp"
#include "audit/scores.hpp"
#include "runs/run_status.hpp"

namespace zelqor::runs {

// The five score columns of a run as stored; `local` is the score_geo column.
struct StoredRunScores {
  std::optional<std::int64_t> seo;
  std::optional<std::int64_t> local;
  std::optional<std::int64_t> generative;
  std::optional<std::int64_t> aeo;
  std::optional<std::int64_t> overall;
};

// A stored score as its u8 field: the low eight bits of the integer (the audit stores 0 to 100).
std::uint8_t stored_score(std::int64_t value);
std::optional<std::uint8_t> stored_score(const std::optional<std::int64_t>& value);

// None unless seo, aeo and overall are all stored. A run that does not apply the local checks
// shows no local score, whatever its column holds. Values keep their low eight bits.
std::optional<audit::PageScores> run_scores(const StoredRunScores& stored, bool local_applicable);

struct RunSummary {
  std::int64_t id = 0;
  std::int64_t target_id = 0;
  std::string target_url;
  audit::AuditMode mode;
  bool local_applicable = false;
  RunStatus status;
  std::string created_at;
  std::optional<std::string> completed_at;
  std::optional<audit::PageScores> scores;
  std::optional<std::string> owner_sub;
};

// Keys in field order; absent values are null.
void to_json(nlohmann::ordered_json& json, const RunSummary& run);

}  // namespace zelqor::runs
