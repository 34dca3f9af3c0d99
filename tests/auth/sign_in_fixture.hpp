#pragma once

// A sign-in set up against the fake identity provider: a filled-in configuration whose redirect
// address is a free loopback port, the in-memory keychain (whose calls a test can hold), the
// provider's fake browser, a fixed Unix time, a steady clock the test moves, and a completion wait
// of milliseconds.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "auth/auth_state.hpp"
#include "auth/callback_listener.hpp"
#include "auth/commands.hpp"
#include "base/background_tasks.hpp"
#include "support/blocking_credential_store.hpp"
#include "support/fake_identity_provider.hpp"
#include "support/memory_credential_store.hpp"

namespace zelqor::auth::testing {

inline constexpr std::int64_t kNow = 1'700'000'000;

// A port nothing listens on right now.
inline std::uint16_t free_loopback_port() {
  auto listener = CallbackListener::bind({"127.0.0.1", 0});
  if (!listener.ok()) std::abort();
  return listener->port();
}

class SignInTest : public ::testing::Test {
 protected:
  SignInTest() : port_(free_loopback_port()) {
    config_ = AuthConfig{"eu-test-1",      provider_.user_pool_id(), provider_.client_id(), "zelqor-test",
                         "https://api.zelqor.test", "http://127.0.0.1:" + std::to_string(port_) + "/callback"};
  }

  SignInServices services() {
    SignInServices services;
    services.store = keychain_;
    services.open_browser = [this](const std::string& url) { return browser_(url); };
    services.unix_now = [] { return kNow; };
    services.steady_now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(steady_ms_.load())); };
    services.provider_base = provider_.base_url();
    services.timing = timing_;
    return services;
  }

  // The state as start-up would leave it with this configuration (none: the file was unusable).
  AuthState& start(std::optional<AuthConfig> config, std::optional<StoredSession> session = std::nullopt) {
    state_ = std::make_unique<AuthState>(std::move(config), std::move(session), services());
    return *state_;
  }
  AuthState& start() { return start(config_); }

  // start_login, then complete_login, as the page calls them.
  Result<AuthSessionView> sign_in() {
    auto started = start_login(*state_, tasks_);
    if (!started.ok()) return std::move(started).error();
    return complete_login(*state_, stop_);
  }

  bool pending() {
    auto lock = state_->lock();
    return state_->pending_login_locked().has_value();
  }
  // A complete_login has claimed the sign-in in progress and waits for it or finishes it.
  bool completing() {
    auto lock = state_->lock();
    return state_->pending_login_locked() && state_->pending_login_locked()->completing;
  }
  bool port_is_free() const { return CallbackListener::bind({"127.0.0.1", port_}).ok(); }

  test_support::FakeIdentityProvider provider_;
  std::uint16_t port_;
  AuthConfig config_;
  std::shared_ptr<test_support::MemoryCredentialStore> store_ = std::make_shared<test_support::MemoryCredentialStore>();
  std::shared_ptr<test_support::BlockingCredentialStore> keychain_ =
      std::make_shared<test_support::BlockingCredentialStore>(store_);
  std::shared_ptr<int> callback_status_ = std::make_shared<int>(0);
  BrowserOpener browser_ = provider_.browser(callback_status_);
  std::atomic<std::int64_t> steady_ms_{1'000'000};
  // A completion window of 20 s: no test here waits through it unless it shortens it.
  LoginTiming timing_{std::chrono::milliseconds(5), 4000, std::chrono::seconds(10)};
  BackgroundTasks tasks_;
  StopSignal stop_;
  std::unique_ptr<AuthState> state_;
};

}  // namespace zelqor::auth::testing
