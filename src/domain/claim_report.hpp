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

struct LookupEvidence {
  std::string domain;
  RegistryLookup registry;
  std::vector<DnsRecord> records;  // sorted and de-duplicated
  std::vector<std::string> nameservers;
  std::vector<HttpProbe> probes;
  DnsOutcome dns = DnsOutcome::NotAsked;
};

// A claim status with the sentence that sums it up and the signal that states it.
struct Claim {
  ClaimStatus status = ClaimStatus::Inconclusive;
  std::string_view summary;
  std::string_view status_signal;
};

// Registered with a registration. Otherwise inconclusive when something points at the name (a
// nameserver, an A, AAAA, CNAME or MX record, a reachable probe). Otherwise likely available, but
// only when a source answered: the resolver answered a question, or the registry answered that it
// holds no record and no question was asked. A resolver whose every question failed, or a registry
// that said nothing while no question was asked, leaves the claim inconclusive, with words that
// say which source was silent.
Claim decide_claim(const LookupEvidence& evidence);

// The signals of the evidence, sorted by their bytes and without repeats.
std::vector<std::string> build_signals(const LookupEvidence& evidence, const Claim& claim);

// Zero to two warnings, in order.
std::vector<std::string> build_warnings(const LookupEvidence& evidence, ClaimStatus status);

}  // namespace zelqor::domain
