#pragma once

// Whether the user cancelled a run; the audit task asks before it starts its analysis.

#include <cstdint>
#include <stop_token>

#include "base/result.hpp"
#include "db/db_state.hpp"

namespace zelqor::audit {

// True exactly when the run's status is "cancelled". A missing run is a Database error.
Result<bool> is_run_cancelled(db::DbState& db, std::int64_t run_id);
// The same on a connection whose lock the caller holds (inside its transaction, say).
Result<bool> is_run_cancelled(db::Connection& connection, std::int64_t run_id);

// Asked during the audit's long steps (the fetch, the parse): true once the process is stopping
// or the run has been cancelled, so that the step is abandoned at once. It remembers having said
// so, which tells a step given up from a step that failed.
class RunInterruption {
 public:
  RunInterruption(db::DbState& db, std::int64_t run_id, std::stop_token stop)
      : db_(db), run_id_(run_id), stop_(std::move(stop)) {}

  bool operator()();
  [[nodiscard]] bool happened() const { return happened_; }

 private:
  db::DbState& db_;
  std::int64_t run_id_;
  std::stop_token stop_;
  bool happened_ = false;
};

}  // namespace zelqor::audit
