/*
 * Fetches a run's stored evidence summary and hands it to the audit evidence reader, so callers
 * get a record rather than raw text.
 */
#include "runs/stored_evidence.hpp"

#include <string>

namespace zelqor::runs {

Result<std::optional<audit::RunEvidence>> read_stored_evidence(db::Connection& connection, std::int64_t run_id) {
  using Reply = std::optional<audit::RunEvidence>;
  auto rows = ZQ_TRY(connection.query("SELECT summary FROM run_evidence WHERE run_id = ?1", run_id));
  if (!ZQ_TRY(rows.step())) return Reply();
  const std::string text = ZQ_TRY(rows.read_text(0));
  auto evidence = audit::read_run_evidence(text);
  // A refusal by the reader becomes a database error with the reader's message.
  if (!evidence.ok()) return AppError::database(evidence.error().text());
  return Reply(std::move(evidence).value());
}

}  // namespace zelqor::runs
