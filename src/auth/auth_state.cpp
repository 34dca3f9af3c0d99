/*
 * Builds the process-wide sign-in state: the system services, the constructors and the start-up
 * load. The start-up load reads the configuration and then the stored session from the keychain.
 * Every constructor passes its services through with_store, so services().store is never null and
 * a missing keychain appears as failing calls. init_auth_state returns a state on every path,
 * falling back to not configured or signed out with one line on standard error.
 */
#include "auth/auth_state.hpp"

#include <ctime>
#include <iostream>

#include "auth/secret_service_store.hpp"
#include "auth/session_store.hpp"

namespace zelqor::auth {
namespace {

// Stands in when no keychain was given, so that every store call fails instead of crashing.
class NoCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>, std::string> read() override { return fail(std::string(kText)); }
  Status<std::string> write(std::string_view) override { return fail(std::string(kText)); }
  Status<std::string> remove() override { return fail(std::string(kText)); }

 private:
  static constexpr std::string_view kText = "no keychain is available";
};

// Keeps a store that was given and fills in only a missing one.
SignInServices with_store(SignInServices services) {
  if (!services.store) services.store = std::make_shared<NoCredentialStore>();
  return services;
}

}  // namespace

SignInServices system_sign_in_services() {
  SignInServices services;
  services.store = make_secret_service_store();
  services.open_browser = system_browser_opener();
  services.unix_now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  services.steady_now = [] { return std::chrono::steady_clock::now(); };
  return services;
}

// The default SignInServices has no store, so this state gets a NoCredentialStore.
AuthState::AuthState() : services_(with_store({})) {}

AuthState::AuthState(std::optional<AuthConfig> config, std::optional<StoredSession> session, SignInServices services)
    : session_(std::move(session)), config_(std::move(config)), services_(with_store(std::move(services))) {}

std::optional<StoredSession> AuthState::current_session() {
  std::lock_guard guard(mutex_);
  // Returns a copy, so the caller keeps nothing that points into the state once the lock is
  // released.
  return session_;
}

Result<AuthConfig> require_auth_config(const AuthState& state) {
  // config_ is const and set only by the constructor; nullopt means the file was unusable at
  // start-up.
  if (!state.config_locked()) return AppError::service_unavailable(std::string(kInvalidBundledConfigurationMessage));
  return *state.config_locked();
}

std::unique_ptr<AuthState> init_auth_state(const AuthConfigLocation& location, SignInServices services) {
  auto config = load_auth_config(location);
  if (!config.ok()) {
    // Sign-in is optional: the application starts without it. Not a log event: standard error.
    std::cerr << "auth init degraded: " << config.error() << std::endl;
    // The keychain is not read at all here, so the state is both unconfigured and signed out.
    return std::make_unique<AuthState>(std::nullopt, std::nullopt, std::move(services));
  }
  std::optional<StoredSession> session;
  // load_session needs a store before the AuthState constructor would add one; the constructor's
  // own with_store then keeps this store as it is.
  services = with_store(std::move(services));
  auto loaded = load_session(*services.store);
  if (loaded.ok()) {
    session = std::move(loaded).value();
  } else {
    // A failed read is reported but not returned: start-up goes on with no session.
    std::cerr << "stored session unreadable, starting signed out: " << loaded.error().display_text() << std::endl;
  }
  return std::make_unique<AuthState>(std::move(config).value(), std::move(session), std::move(services));
}

}  // namespace zelqor::auth
