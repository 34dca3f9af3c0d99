#pragma once

// The owner rule: a site crawl started while an account was signed in is shown to that account
// only. Every other run (single pages, runs without an owner) is shown to everybody.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audit/audit_mode.hpp"
#include "auth/auth_state.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::runs {

inline constexpr std::string_view kForeignRunMessage = "This audit belongs to another signed-in account.";

struct RunAccess {
  std::optional<std::string> owner_sub;
  audit::AuditMode mode;
};

// The mode and owner of a run: AuditNotFound without a row; Database for any other failure,
// an unreadable mode included. Call with the database lock held.
Result<RunAccess> load_run_access(db::Connection& connection, std::int64_t run_id);

// True when the rule refuses the run to the caller with this session (a copy taken before the
// database lock; subjects are compared byte for byte).
bool is_refused(const std::optional<auth::StoredSession>& session, const RunAccess& access);

// The rule as an SQL condition on the `runs` row named `alias`, for queries that weigh many runs
// at once, with the caller's subject bound as parameter ?`subject_parameter` (see
// session_subject). It admits what is_refused admits; a mode text that is not JSON counts as a
// single page there as it does in the lists.
std::string visible_run_condition(std::string_view alias, int subject_parameter);

// The subject to bind for visible_run_condition: none when nobody is signed in.
std::optional<std::string> session_subject(const std::optional<auth::StoredSession>& session);

// Forbidden with kForeignRunMessage when refused.
Status<> check_run_access(const std::optional<auth::StoredSession>& session, const RunAccess& access);

// Both steps for one run, before a command reads anything of it: a missing run is reported
// before any access question arises.
Status<> admit_run(db::Connection& connection, const std::optional<auth::StoredSession>& session,
                   std::int64_t run_id);

}  // namespace zelqor::runs
