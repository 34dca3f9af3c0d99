#pragma once

// The verdict of a domain lookup: from the gathered evidence, whether the name is taken, the
// summary sentence of that verdict, the short signals and the warnings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/dns_records.hpp"
#include "domain/http_probes.hpp"
#include "domain/rdap.hpp"

namespace zelqor::domain {

enum class ClaimStatus { Registered, LikelyAvailable, Inconclusive };

// The variant name, as the reply carries it.
std::string_view claim_status_name(ClaimStatus status);
std::string_view claim_summary(ClaimStatus status);

struct LookupEvidence {
  std::string domain;
  std::optional<Registration> registration;
  std::vector<DnsRecord> records;  // sorted and de-duplicated
  std::vector<std::string> nameservers;
  std::vector<HttpProbe> probes;
  // DNS questions were asked and every one of them failed (no answer, or none that could be read).
  bool dns_failed = false;
};

// Registered with a registration; likely available when nothing at all points at the name (no
// nameserver, no A, AAAA, CNAME or MX record, no reachable probe) and the resolver answered;
// inconclusive otherwise: a resolver that could not be asked says nothing about the name.
ClaimStatus decide_claim_status(const LookupEvidence& evidence);

// The signals of the evidence, sorted by their bytes and without repeats.
std::vector<std::string> build_signals(const LookupEvidence& evidence, ClaimStatus status);

// Zero to two warnings, in order.
std::vector<std::string> build_warnings(const LookupEvidence& evidence, ClaimStatus status);

}  // namespace zelqor::domain
