#pragma once

// Storing a site audit: every record of the crawl as a page row with its scores, links and
// findings, the run's evidence and its "done" (or its failure). The rows go in a series of short
// transactions, each a turn of the workspace lock, so that every other command's reads and writes
// are served between two of them however large the run; the last one ends the run. Until then the
// run's rows are marked unfinished (db/unfinished_save.hpp): readers do not see them, and a save
// that is cancelled, fails or is cut short by the end of the process leaves none of them behind.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "audit/site_crawl_result.hpp"
#include "base/app_error.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"
#include "settings/scoring_weights.hpp"

namespace zelqor::audit {

// How a save is cut into turns of the workspace lock.
struct SaveSteps {
  // Writing time after which a step commits and lets the lock go; a step writes at least one page.
  std::chrono::milliseconds step_time{25};
  // Rows of a discarded save removed per step.
  std::int64_t discard_rows = 4000;
  // Called after every committed step that leaves more to write, with no lock held: a seam for
  // tests to act between two steps.
  std::function<void()> between_steps;
};

// The page rows in record order, each with the analysis' authority, breakdown (scored here with
// the weights) and findings of its index; then the evidence row, then the run's "done" with the
// analysis' scores, or, given a `failure`, the run's failure instead. A cancel that lands before
// the last step commits ends the save with nothing of it kept, and that is no error; one that
// lands after finds the run ended. A statement error stops the save, removes what it had written
// and is returned. A stop request (the process is ending) abandons the save between two steps,
// without an error, and leaves its rows to the next start's recovery.
Status<> store_site_audit(db::DbState& db, std::int64_t run_id, const SiteCrawlResult& crawl,
                          const SiteAnalysis& analysis, const settings::ScoringWeights& weights,
                          bool local_applicable, std::string_view evidence_json_text,
                          const std::optional<AppError>& failure = std::nullopt, const SaveSteps& steps = {},
                          std::stop_token stop = {});

}  // namespace zelqor::audit
