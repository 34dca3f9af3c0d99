#pragma once

// The keychain of a Linux desktop: one item of the Secret Service (through libsecret), found by
// the schema kKeychainService ("dev.zelqor") and the attribute account = "auth-session".
// Without a session bus or a secret service every call fails with the library's text, at once;
// nothing is written anywhere else.

#include <memory>
#include <string>

#include "auth/credential_store.hpp"

namespace zelqor::auth {

std::unique_ptr<CredentialStore> make_secret_service_store();

}  // namespace zelqor::auth
