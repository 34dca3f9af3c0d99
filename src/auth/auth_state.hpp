#pragma once

// The sign-in state: the current session behind its own first-come lock. Commands that need the
// signed-in subject copy the session with current_session() and never hold this lock together
// with the database lock.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth/fair_mutex.hpp"

namespace zelqor::auth {

struct StoredSession {
  std::string sub;  // subject of the signed-in account
};

class AuthState {
 public:
  AuthState() = default;
  AuthState(const AuthState&) = delete;
  AuthState& operator=(const AuthState&) = delete;

  // A copy of the session, taken under the lock and released at once; nullopt: signed out.
  [[nodiscard]] std::optional<StoredSession> current_session();

  // Holds the lock for the guard's lifetime; for the sign-in commands.
  [[nodiscard]] std::unique_lock<FairMutex> lock() { return std::unique_lock<FairMutex>(mutex_); }
  // With the lock held.
  std::optional<StoredSession>& session_locked() { return session_; }

 private:
  FairMutex mutex_;
  std::optional<StoredSession> session_;
};

// Builds the sign-in state at start-up. Never fails: whatever cannot be read leaves the user
// signed out. `resource_dir` holds the sign-in configuration.
std::unique_ptr<AuthState> init_auth_state(const std::filesystem::path& resource_dir);

}  // namespace zelqor::auth
