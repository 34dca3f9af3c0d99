#pragma once

// A run's stored evidence read back into its record, so the page always receives the current JSON
// form of the record whatever the key order or spacing of the stored text.

#include <cstdint>
#include <optional>

#include "audit/run_evidence.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::runs {

// With the database lock held and the run's access checked. None when the run has no evidence
// row; a summary that is not text is the database layer's error, a text that the evidence reader
// refuses a Database error carrying the reader's message.
Result<std::optional<audit::RunEvidence>> read_stored_evidence(db::Connection& connection, std::int64_t run_id);

}  // namespace zelqor::runs
