#pragma once

// Storing a site audit: every record of the crawl as a page row with its scores, links and
// findings, the run's evidence and its "done" (or its failure), in one transaction.

#include <cstdint>
#include <optional>
#include <string_view>

#include "audit/site_crawl_result.hpp"
#include "base/app_error.hpp"
#include "base/result.hpp"
#include "db/db_state.hpp"
#include "settings/scoring_weights.hpp"

namespace zelqor::audit {

// The page rows in record order, each with the analysis' authority, breakdown (scored here with
// the weights) and findings of its index; then the evidence row, then the run's "done" with the
// analysis' scores, or, given a `failure`, the run's failure instead (either left alone when the
// run was cancelled meanwhile). Any statement error rolls the whole transaction back and is
// returned. On a workspace file the transaction runs on a connection of its own, so the commands
// reading the workspace meanwhile are not kept waiting.
Status<> store_site_audit(db::DbState& db, std::int64_t run_id, const SiteCrawlResult& crawl,
                          const SiteAnalysis& analysis, const settings::ScoringWeights& weights,
                          bool local_applicable, std::string_view evidence_json_text,
                          const std::optional<AppError>& failure = std::nullopt);

}  // namespace zelqor::audit
