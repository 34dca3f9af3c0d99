/*
 * Builds the lookup services, putting the public DoH resolver and RDAP bootstrap address in place
 * of empty ones.
 */
#include "domain/lookup_services.hpp"

#include <utility>

namespace zelqor::domain {
namespace {

// Only an empty string falls back; an address of blanks is kept as given.
std::string or_default(std::string address, std::string_view fallback) {
  return address.empty() ? std::string(fallback) : std::move(address);
}

}  // namespace

LookupServices::LookupServices(std::string dns_over_https, std::string rdap_bootstrap, LookupClientOptions client,
                               LookupClientOptions bootstrap_download)
    : dns_over_https_(or_default(std::move(dns_over_https), kDefaultDohUrl)),
      client_(std::move(client)),
      rdap_bootstrap_(or_default(std::move(rdap_bootstrap), kDefaultRdapBootstrapUrl), std::move(bootstrap_download)) {}

}  // namespace zelqor::domain
