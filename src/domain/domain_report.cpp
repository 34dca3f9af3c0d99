/*
 * Assembles the reply of a domain lookup and writes it as JSON. build_domain_report judges the
 * evidence first, then moves its parts into the result; to_json writes the fields in a fixed key
 * order.
 */
#include "domain/domain_report.hpp"

#include <utility>

namespace zelqor::domain {

DomainLookupResult build_domain_report(std::string input, LookupEvidence evidence) {
  DomainLookupResult result;
  result.input = std::move(input);
  // Claim, signals and warnings all read the evidence, so they must run before its fields are
  // moved out below.
  const Claim claim = decide_claim(evidence);
  result.claim_status = claim.status;
  result.claim_summary = claim.summary;
  result.signals = build_signals(evidence, claim);
  result.warnings = build_warnings(evidence, result.claim_status);
  result.domain = std::move(evidence.domain);
  result.registration = std::move(evidence.registry.registration);
  result.dns_records = std::move(evidence.records);
  result.nameservers = std::move(evidence.nameservers);
  result.http_probes = std::move(evidence.probes);
  return result;
}

void to_json(nlohmann::ordered_json& json, const DomainLookupResult& result) {
  using Json = nlohmann::ordered_json;
  json = Json::object();
  json["input"] = result.input;
  json["domain"] = result.domain;
  json["claim_status"] = claim_status_name(result.claim_status);
  json["claim_summary"] = result.claim_summary;
  // An absent registration is written as null, so the key is present in every reply.
  json["registration"] = result.registration ? Json(*result.registration) : Json(nullptr);
  json["dns_records"] = result.dns_records;
  json["nameservers"] = result.nameservers;
  json["http_probes"] = result.http_probes;
  json["signals"] = result.signals;
  json["warnings"] = result.warnings;
}

}  // namespace zelqor::domain
