#pragma once

// The keychain entry that holds the stored session: one secret, opened afresh for every call.
// The system's store is the Secret Service (secret_service_store.hpp); tests use an in-memory one
// (tests/support/memory_credential_store.hpp). Error texts are the store's own descriptions.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::auth {

// The service and account names of the entry. The service names the maker of the product, not
// the application identifier, so that the entry does not move if the identifier ever changes.
inline constexpr std::string_view kKeychainService = "dev.zelqor";
inline constexpr std::string_view kSessionAccount = "auth-session";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret's bytes; nullopt when there is no entry.
  virtual Result<std::optional<std::string>, std::string> read() = 0;
  // Creates the entry or replaces its secret.
  virtual Status<std::string> write(std::string_view secret) = 0;
  // Removes the entry; no entry is success.
  virtual Status<std::string> remove() = 0;
};

}  // namespace zelqor::auth
