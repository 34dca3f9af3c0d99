#pragma once

// The outside services a domain lookup talks to, and the one piece of state lookups share: the
// RDAP bootstrap list. The application owns one value for its whole life; tests build their own,
// pointed at fakes on 127.0.0.1.

#include <string>
#include <string_view>

#include "domain/lookup_client.hpp"
#include "domain/rdap.hpp"

namespace zelqor::domain {

// A public resolver that answers GET queries with `name` and `type` in the JSON form.
inline constexpr std::string_view kDefaultDohUrl = "https://cloudflare-dns.com/dns-query";
// The DNS bootstrap file of the RDAP bootstrap registry.
inline constexpr std::string_view kDefaultRdapBootstrapUrl = "https://data.iana.org/rdap/dns.json";

class LookupServices {
 public:
  // Empty addresses mean the public defaults above.
  LookupServices(std::string dns_over_https, std::string rdap_bootstrap,
                 LookupClientOptions client = default_lookup_client_options(),
                 LookupClientOptions bootstrap_download = bootstrap_download_options());
  LookupServices(const LookupServices&) = delete;
  LookupServices& operator=(const LookupServices&) = delete;

  [[nodiscard]] const std::string& dns_over_https() const { return dns_over_https_; }
  [[nodiscard]] const LookupClientOptions& client_options() const { return client_; }
  // Set before the first lookup; tests send the probes' connections to fixtures through it.
  LookupClientOptions& client_options() { return client_; }
  RdapBootstrap& rdap_bootstrap() { return rdap_bootstrap_; }

 private:
  std::string dns_over_https_;
  LookupClientOptions client_;
  RdapBootstrap rdap_bootstrap_;
};

}  // namespace zelqor::domain
