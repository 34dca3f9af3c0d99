#pragma once

// The reply of lookup_domain: the evidence of a lookup with its verdict, signals and warnings.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/claim_report.hpp"

namespace zelqor::domain {

struct DomainLookupResult {
  std::string input;  // the input as typed, trimmed
  std::string domain;
  ClaimStatus claim_status = ClaimStatus::Inconclusive;
  std::string claim_summary;
  std::optional<Registration> registration;
  std::vector<DnsRecord> dns_records;
  std::vector<std::string> nameservers;
  std::vector<HttpProbe> http_probes;
  std::vector<std::string> signals;
  std::vector<std::string> warnings;
};

// Decides the claim status, then builds the signals and the warnings.
DomainLookupResult build_domain_report(std::string input, LookupEvidence evidence);

// Keys in field order; absent values are null.
void to_json(nlohmann::ordered_json& json, const DomainLookupResult& result);

}  // namespace zelqor::domain
