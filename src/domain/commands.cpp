/*
 * Runs one domain lookup: normalizes the input, builds an HTTP client that honours the stop token,
 * then gathers DNS records, the apex nameservers taken from them, the registration and, when
 * asked, HTTP probes, in that order, before handing the evidence to build_domain_report.
 */
#include "domain/commands.hpp"

#include <utility>

#include "base/text.hpp"
#include "domain/domain_input.hpp"

namespace zelqor::domain {

Result<DomainLookupResult> lookup_domain(LookupServices& services, std::string_view input,
                                         const DomainLookupOptions& options, std::stop_token stop) {
  const std::string_view trimmed = text::trim(input);
  LookupEvidence evidence;
  evidence.domain = ZQ_TRY(normalize_domain_input(trimmed));

  LookupClientOptions client_options = services.client_options();
  client_options.stop = std::move(stop);
  auto client = LookupClient::build(std::move(client_options));
  if (!client.ok()) return AppError::lookup(std::move(client).error());

  DnsAnswers dns = collect_dns_records(*client, services.dns_over_https(), evidence.domain, options);
  evidence.records = std::move(dns.records);
  evidence.dns = dns.outcome;
  // Derived from the records already collected, so it must follow collect_dns_records.
  evidence.nameservers = apex_nameservers(evidence.records, evidence.domain);
  evidence.registry = lookup_registration(*client, services.rdap_bootstrap(), evidence.domain);
  if (options.include_http) evidence.probes = probe_domain(*client, evidence.domain);
  // The report keeps the trimmed input as typed, beside the normalized domain.
  return build_domain_report(std::string(trimmed), std::move(evidence));
}

}  // namespace zelqor::domain
