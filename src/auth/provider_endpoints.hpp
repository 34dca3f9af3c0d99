#pragma once

// The identity provider's three addresses and the issuer its ID tokens name, made from the
// sign-in configuration. The hosted sign-in domain and the regional issuer host are fixed values
// of the build; an override base address (ZELQ_IDP_URL) replaces both hosts, for a provider
// stand-in on this machine.

#include <string>
#include <string_view>

#include "auth/auth_config.hpp"

namespace zelqor::auth {

// Completes the hosted sign-in host: {cognito_domain}.auth.{cognito_region}.{this}.
inline constexpr std::string_view kHostedSignInDomain = "amazoncognito.com";
// The regional issuer host: {this prefix}{cognito_region}.{issuer domain}.
inline constexpr std::string_view kIssuerHostPrefix = "cognito-idp.";
inline constexpr std::string_view kIssuerDomain = "amazonaws.com";

struct ProviderEndpoints {
  std::string authorize;  // hosted sign-in page, path /oauth2/authorize
  std::string token;      // token endpoint, path /oauth2/token
  std::string issuer;     // the ID token's `iss`
  std::string jwks;       // the issuer followed by /.well-known/jwks.json
};

// `override_base` empty: the provider's public https addresses. Otherwise its text, without a
// trailing "/", stands in for both "https://host" parts.
ProviderEndpoints provider_endpoints(const AuthConfig& config, std::string_view override_base);

}  // namespace zelqor::auth
