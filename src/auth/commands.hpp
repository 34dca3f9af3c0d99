#pragma once

// Command handlers of sign-in: start_login, complete_login, logout and get_auth_session. Each
// returns its reply value or an AppError; the application's command table binds them to their
// names. No handler logs, and no token ever reaches a reply, an error or a log line: the session
// view carries only whether a user is signed in, the email and the groups.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/auth_state.hpp"
#include "base/background_tasks.hpp"
#include "base/result.hpp"

namespace zelqor::auth {

inline constexpr std::string_view kLoginInProgressMessage = "Sign-in is already in progress.";
inline constexpr std::string_view kNotConfiguredMessage = "Authentication is not configured for this build.";
inline constexpr std::string_view kLoginNotStartedMessage = "Login has not been started.";
inline constexpr std::string_view kLoginTimedOutMessage = "Login timed out.";
inline constexpr std::string_view kStateMismatchMessage = "OAuth state mismatch. Start sign-in again.";

struct AuthSessionView {
  bool authenticated = false;
  bool configured = false;
  std::optional<std::string> email;
  std::vector<std::string> groups;

  friend bool operator==(const AuthSessionView&, const AuthSessionView&) = default;
};

// {"authenticated":…,"configured":…,"email":…|null,"groups":[…]}.
void to_json(nlohmann::ordered_json& json, const AuthSessionView& view);

// With the lock held. A signed-in session always counts as configured; without one, the
// configuration must have been read and pass is_auth_configured.
AuthSessionView build_session_view(const AuthState& state);

AuthSessionView get_auth_session(AuthState& state);

// Sign-out is local: the keychain entry is deleted (a missing one is fine), the session and any
// sign-in in progress cleared; nothing is sent to the provider. When the keychain refuses, nothing
// changes. The state lock is not held while the keychain is called: until the deletion is done
// the session view still shows the session, and the run commands answer meanwhile.
Result<AuthSessionView> logout(AuthState& state);

// Starts a browser sign-in: PKCE values and state, the callback listener and its server on
// `tasks`, the pending sign-in, then the provider's sign-in page opened in the browser. Replies
// the page's address.
Result<std::string> start_login(AuthState& state, BackgroundTasks& tasks);

// Waits for the browser's return, exchanges the code, verifies the ID token, saves and installs
// the session and replies its view. The lock is held only to claim the sign-in in progress, to
// check that it is still the one in progress and to install the session, never through the wait,
// the provider's requests or the keychain's save, so other commands answer meanwhile. Whatever
// happens, the sign-in ends; when a logout ended it first, nothing is saved or installed and the
// reply is "Login has not been started.". `stop` cuts the wait and the provider requests short
// when the application stops.
Result<AuthSessionView> complete_login(AuthState& state, const StopSignal& stop);

}  // namespace zelqor::auth
