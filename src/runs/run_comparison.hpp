#pragma once

// How a finished run compares with the audit of the same target that finished before it: score
// differences per category, the difference in page count, and which finding codes are new and
// which have gone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/auth_state.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::runs {

// The current run's scores minus the baseline's; `local` and `generative` only when both runs
// have them. Fields in JSON key order.
struct ScoreDelta {
  std::int16_t seo = 0;
  std::optional<std::int16_t> local;
  std::optional<std::int16_t> generative;
  std::int16_t aeo = 0;
  std::int16_t overall = 0;

  friend bool operator==(const ScoreDelta&, const ScoreDelta&) = default;
};

// Fields in JSON key order.
struct RunComparison {
  std::int64_t baseline_run_id = 0;
  std::string baseline_created_at;
  ScoreDelta score_delta;
  std::int32_t pages_delta = 0;  // limited to the i32 range
  std::vector<std::string> new_findings;       // codes of the current run only, ascending by byte
  std::vector<std::string> resolved_findings;  // codes of the baseline only, ascending by byte

  friend bool operator==(const RunComparison&, const RunComparison&) = default;
};

// With the database lock held and the run's own access checked. The baseline is the done run of
// the same target with the highest id below the current one among those the caller may see under
// the owner rule: another account's site crawl is passed over, so its scores, page count and
// finding codes never reach this caller. None when the run is not done, when it or the chosen
// baseline lacks complete scores, or when there is no such earlier run.
Result<std::optional<RunComparison>> compare_with_baseline(db::Connection& connection,
                                                           const std::optional<auth::StoredSession>& session,
                                                           std::int64_t run_id);

void to_json(nlohmann::ordered_json& json, const RunComparison& comparison);

}  // namespace zelqor::runs
