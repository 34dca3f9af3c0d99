#pragma once

// The stored session in the keychain: saved after a sign-in or a refresh, loaded once at
// start-up, deleted at sign-out. Every failure is an Io error with the keychain's text (or the
// JSON reader's message for a stored text that is no session); none of them is logged here.

#include <optional>

#include "auth/credential_store.hpp"
#include "auth/stored_session.hpp"
#include "base/result.hpp"

namespace zelqor::auth {

Status<> save_session(CredentialStore& store, const StoredSession& session);

// nullopt when there is no entry. An entry that cannot be read or parsed is left as it is.
Result<std::optional<StoredSession>> load_session(CredentialStore& store);

Status<> delete_session(CredentialStore& store);

}  // namespace zelqor::auth
