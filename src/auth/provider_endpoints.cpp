/*
 * Builds the identity provider's addresses from the sign-in configuration, or from one override
 * base that replaces both hosts.
 */
#include "auth/provider_endpoints.hpp"

namespace zelqor::auth {

ProviderEndpoints provider_endpoints(const AuthConfig& config, std::string_view override_base) {
  while (override_base.ends_with('/')) override_base.remove_suffix(1);
  std::string hosted;
  std::string issuer_origin;
  if (override_base.empty()) {
    hosted = "https://" + config.cognito_domain + ".auth." + config.cognito_region + "." +
             std::string(kHostedSignInDomain);
    issuer_origin = "https://" + std::string(kIssuerHostPrefix) + config.cognito_region + "." +
                    std::string(kIssuerDomain);
  } else {
    hosted = std::string(override_base);
    issuer_origin = std::string(override_base);
  }
  ProviderEndpoints endpoints;
  endpoints.authorize = hosted + "/oauth2/authorize";
  endpoints.token = hosted + "/oauth2/token";
  endpoints.issuer = issuer_origin + "/" + config.cognito_user_pool_id;
  endpoints.jwks = endpoints.issuer + "/.well-known/jwks.json";
  return endpoints;
}

}  // namespace zelqor::auth
