#pragma once

// The process-wide sign-in state: the configuration read at start-up, the current session and
// the sign-in in progress, behind one first-come lock. Every reader and writer of a member holds
// the lock, and only for a moment: nothing waits for the browser, the network or the keychain
// while holding it, so the run commands, which copy the session with current_session(), always
// answer at once. They never hold this lock together with the database lock.
//
// The keychain has a first-come turn of its own. A keychain call cannot be cancelled and may wait
// for the user (a locked keyring asks to be unlocked), so it is made in this turn, outside the
// state lock. Whoever writes the keychain entry (logout, and complete_login when it saves a new
// session) holds the turn from the decision to write, through the write, to the state change
// that goes with it. So the entry and the session in the state change in the same order, and a
// write decided on a state that has since changed is never made. The turn is taken before the
// state lock, never while holding it.
//
// Beside the state, AuthState carries the services sign-in reaches outside the process (the
// keychain, the browser, the clocks, the provider's address and the completion timing), fixed at
// start-up so that tests can put fakes in their place.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth/auth_config.hpp"
#include "auth/auth_http.hpp"
#include "auth/browser_launcher.hpp"
#include "auth/callback_server.hpp"
#include "auth/credential_store.hpp"
#include "auth/stored_session.hpp"
#include "base/fair_mutex.hpp"
#include "base/result.hpp"

namespace zelqor::auth {

// How complete_login waits for the browser: a look at the slot at once and then after every
// interval, `max_checks` looks in all (60 seconds by default).
struct LoginTiming {
  std::chrono::milliseconds poll_interval{500};
  int max_checks = 120;
  std::chrono::milliseconds http_timeout = kAuthRequestTimeout;
  // How long one connection to the callback listener may take to send its request head.
  std::chrono::milliseconds request_head_time = kRequestHeadTime;

  // How long a sign-in may wait for its browser: then its callback listener closes, and a new
  // start_login replaces it unless complete_login is finishing it.
  [[nodiscard]] std::chrono::milliseconds completion_window() const { return poll_interval * max_checks; }
};

struct SignInServices {
  std::shared_ptr<CredentialStore> store;  // the keychain entry of the session; none: every call fails
  BrowserOpener open_browser;
  std::function<std::int64_t()> unix_now;  // whole seconds, UTC
  std::function<std::chrono::steady_clock::time_point()> steady_now;
  std::string provider_base;  // empty: the provider's public addresses
  LoginTiming timing;
};

// The keychain entry of the session, xdg-open and the system's clocks.
SignInServices system_sign_in_services();

// The sign-in in progress, from start_login until complete_login has finished with it, logout
// clears it, or a later start_login replaces it once its completion window has passed. Its slot
// tells one sign-in from another: complete_login installs a session only while the sign-in it
// claimed is still the one in progress.
struct PendingLogin {
  std::string code_verifier;
  std::string state;
  std::string redirect_uri;
  std::shared_ptr<CallbackSlot> callback_slot;
  CallbackServerTask server_task;
  std::chrono::steady_clock::time_point started_at;
  bool completing = false;  // a complete_login is waiting for it or exchanging its code
};

class AuthState {
 public:
  // Not configured, signed out, with no services: for tests of code that only reads the session.
  AuthState();
  AuthState(std::optional<AuthConfig> config, std::optional<StoredSession> session, SignInServices services);
  AuthState(const AuthState&) = delete;
  AuthState& operator=(const AuthState&) = delete;

  // A copy of the session, taken under the lock and released at once; nullopt: signed out.
  [[nodiscard]] std::optional<StoredSession> current_session();

  // Holds the lock for the guard's lifetime; for the sign-in commands.
  [[nodiscard]] std::unique_lock<FairMutex> lock() { return std::unique_lock<FairMutex>(mutex_); }
  // Holds the keychain turn for the guard's lifetime; taken before lock(), never while holding it.
  [[nodiscard]] std::unique_lock<FairMutex> keychain_turn() { return std::unique_lock<FairMutex>(keychain_turn_); }
  // How many hold or wait for the keychain turn: lets a test see a command wait for it.
  [[nodiscard]] std::uint64_t keychain_turn_queue() { return keychain_turn_.queued(); }
  // With the lock held.
  std::optional<StoredSession>& session_locked() { return session_; }
  [[nodiscard]] const std::optional<StoredSession>& session_locked() const { return session_; }
  [[nodiscard]] const std::optional<AuthConfig>& config_locked() const { return config_; }
  std::optional<PendingLogin>& pending_login_locked() { return pending_login_; }

  // Fixed at start-up; no lock needed.
  [[nodiscard]] const SignInServices& services() const { return services_; }

 private:
  FairMutex mutex_;
  FairMutex keychain_turn_;
  std::optional<StoredSession> session_;
  const std::optional<AuthConfig> config_;
  std::optional<PendingLogin> pending_login_;
  const SignInServices services_;
};

inline constexpr std::string_view kInvalidBundledConfigurationMessage =
    "Authentication is unavailable: invalid bundled configuration.";

// The configuration, or ServiceUnavailable "Authentication is unavailable: invalid bundled
// configuration." when the file was unusable at start-up. With the lock held.
Result<AuthConfig> require_auth_config(const AuthState& state);

// Builds the state at start-up: reads the configuration and, only when it is usable, the stored
// session. Never fails: an unusable file leaves sign-in not configured, an unreadable session
// leaves the user signed out, and each writes one line to standard error.
std::unique_ptr<AuthState> init_auth_state(const AuthConfigLocation& location, SignInServices services);

}  // namespace zelqor::auth
