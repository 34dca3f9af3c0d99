#pragma once

// The set-up hook: the data directory, the workspace lock, the workspace database and the
// sign-in state. Its error is the failing component's own message; the caller ends the process
// with "Failed to setup app: " and that message.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.hpp"
#include "auth/auth_state.hpp"
#include "base/result.hpp"

namespace zelqor::app {

struct SetupInputs {
  AppConfig config;
  const char* xdg_data_home = nullptr;  // the environment's values, nullptr when unset
  const char* home = nullptr;
  std::filesystem::path resource_dir;
  ServiceEndpoints endpoints;
  // What sign-in reaches outside the process; nullopt: the system's keychain, browser and clocks.
  // The provider's address comes from `endpoints` either way.
  std::optional<auth::SignInServices> sign_in;
};

Result<std::unique_ptr<AppContext>, std::string> setup_app(SetupInputs inputs);

}  // namespace zelqor::app
