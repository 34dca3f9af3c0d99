#pragma once

// The sign-in configuration: resources/auth.json, read once at start-up. Which provider pool,
// app client, hosted sign-in domain and redirect address sign-in uses comes from this file; a
// value that was never filled in holds "REPLACE_ME".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_error.hpp"
#include "base/result.hpp"

namespace zelqor::auth {

struct AuthConfig {
  std::string cognito_region;
  std::string cognito_user_pool_id;
  std::string cognito_client_id;
  std::string cognito_domain;
  std::string api_base_url;  // the product's web service; sign-in sends nothing there
  std::string redirect_uri;  // registered with the provider; decides where the callback listener binds

  friend bool operator==(const AuthConfig&, const AuthConfig&) = default;
};

inline constexpr std::string_view kPlaceholder = "REPLACE_ME";

// The six keys, each a JSON string; other keys are ignored, a key given twice is refused.
json::ReadResult<AuthConfig> read_auth_config(std::string_view text);

// Whether the commands may use the configuration: no "REPLACE_ME" in the pool, the client or the
// service address, none of the pool, the client or the domain blank, the service address and the
// redirect address absolute URLs, and the redirect address an http URL with a loopback host and
// an explicit port (a listener reachable from the network is never opened).
bool is_auth_configured(const AuthConfig& config);

// Where the file is looked for: `resource_dir`/auth.json, else (when that cannot be found) the
// development fallback, a path relative to the working directory that only debug builds use.
struct AuthConfigLocation {
  std::filesystem::path resource_dir;
  std::optional<std::filesystem::path> development_fallback;
};

// "resources/auth.json" in a debug build, none in a release build.
std::optional<std::filesystem::path> default_development_fallback();

// Locates, reads and parses the file. The error text is what start-up reports after
// "auth init degraded: ".
Result<AuthConfig, std::string> load_auth_config(const AuthConfigLocation& location);

}  // namespace zelqor::auth
