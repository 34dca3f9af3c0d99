#include "domain/claim_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/domain_report.hpp"

namespace zelqor::domain {
namespace {

using ::testing::ElementsAre;

DnsRecord record(std::string type, std::string name, std::string value) {
  return {std::move(type), std::move(name), std::move(value), 300};
}

HttpProbe reachable(std::string url, std::uint16_t status) {
  HttpProbe probe;
  probe.url = std::move(url);
  probe.reachable = true;
  probe.status_code = status;
  return probe;
}

HttpProbe unreachable(std::string url, std::optional<std::uint16_t> status) {
  HttpProbe probe;
  probe.url = std::move(url);
  probe.status_code = status;
  return probe;
}

struct ClaimCase {
  const char* name;
  LookupEvidence evidence;
  ClaimStatus status;
};

TEST(ClaimReport, StatusFollowsRegistryThenFootprint) {
  const ClaimCase cases[] = {
      {"nothing at all", {"free.com"}, ClaimStatus::LikelyAvailable},
      {"a registration alone", {"taken.com", Registration{}}, ClaimStatus::Registered},
      {"registration beats everything", {"taken.com", Registration{}, {record("A", "taken.com", "1.2.3.4")}},
       ClaimStatus::Registered},
      {"an A record of the www name", {"x.com", std::nullopt, {record("A", "www.x.com", "1.2.3.4")}},
       ClaimStatus::Inconclusive},
      {"AAAA", {"x.com", std::nullopt, {record("AAAA", "x.com", "::1")}}, ClaimStatus::Inconclusive},
      {"CNAME", {"x.com", std::nullopt, {record("CNAME", "www.x.com", "x.net.")}}, ClaimStatus::Inconclusive},
      {"MX", {"x.com", std::nullopt, {record("MX", "x.com", "10 mx.x.com.")}}, ClaimStatus::Inconclusive},
      {"apex nameservers", {"x.com", std::nullopt, {record("NS", "x.com", "ns1.x.net.")}, {"ns1.x.net"}},
       ClaimStatus::Inconclusive},
      {"an NS record of the www name counts for nothing",
       {"x.com", std::nullopt, {record("NS", "www.x.com", "ns1.x.net.")}, {}}, ClaimStatus::LikelyAvailable},
      {"TXT, SOA and other records count for nothing",
       {"x.com", std::nullopt,
        {record("TXT", "x.com", "\"v=spf1 -all\""), record("SOA", "x.com", "a. b. 1 2 3 4 5"),
         record("OTHER", "x.com", "sig")}},
       ClaimStatus::LikelyAvailable},
      {"a reachable probe", {"x.com", std::nullopt, {}, {}, {reachable("https://x.com", 200)}},
       ClaimStatus::Inconclusive},
      {"an answering but unreachable probe",
       {"x.com", std::nullopt, {}, {}, {unreachable("https://x.com", 404), unreachable("http://x.com", std::nullopt)}},
       ClaimStatus::LikelyAvailable},
      {"every DNS question failed", {"x.com", std::nullopt, {}, {}, {}, true}, ClaimStatus::Inconclusive},
      {"every DNS question failed, but a registration", {"x.com", Registration{}, {}, {}, {}, true},
       ClaimStatus::Registered},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ClaimStatus status = decide_claim_status(c.evidence);
    EXPECT_EQ(status, c.status);
    // The report carries the status's own summary and its status signal.
    const DomainLookupResult report = build_domain_report("input", c.evidence);
    EXPECT_EQ(report.claim_status, c.status);
    EXPECT_EQ(report.claim_summary, claim_summary(c.status));
  }
}

TEST(ClaimReport, SummariesSignalsAndWarningsOfEachStatus) {
  const DomainLookupResult available = build_domain_report(" free.com ", {"free.com"});
  EXPECT_EQ(available.claim_summary,
            "No registry record and no DNS or HTTP footprint were detected. The name may still be available.");
  EXPECT_THAT(available.signals,
              ElementsAre("No apex nameserver delegation found.", "No public DNS or HTTP footprint found for free.com.",
                          "No registry, DNS, or HTTP footprint detected at inspection time."));
  EXPECT_THAT(available.warnings,
              ElementsAre("Registry data was unavailable. Use DNS and HTTP signals before assuming availability.",
                          "Likely available is not a guarantee. Confirm with an authoritative source before acting."));

  const DomainLookupResult used =
      build_domain_report("used.com", {"used.com", std::nullopt, {record("A", "used.com", "1.2.3.4")}});
  EXPECT_EQ(used.claim_summary,
            "DNS or HTTP signals suggest the name is in use, but registry confirmation was unavailable.");
  EXPECT_THAT(used.signals, ElementsAre("IPv4 (A): 1.2.3.4.", "No apex nameserver delegation found.",
                                        "Operational signals exist, but registry confirmation was incomplete."));
  EXPECT_THAT(used.warnings,
              ElementsAre("Registry data was unavailable. Use DNS and HTTP signals before assuming availability.",
                          "Treat inconclusive results as unverified. Some registries redact data or block automated "
                          "lookups."));

  const DomainLookupResult taken = build_domain_report("taken.com", {"taken.com", Registration{}});
  EXPECT_EQ(taken.claim_summary, "Registry data shows an active domain record. Treat this name as claimed.");
  EXPECT_THAT(taken.signals, ElementsAre("No apex nameserver delegation found.",
                                         "No public DNS or HTTP footprint found for taken.com.",
                                         "Registry record found — domain is registered."));
  EXPECT_TRUE(taken.warnings.empty());
}

TEST(ClaimReport, SignalsFromFullEvidenceAreSortedByBytesWithoutRepeats) {
  Registration registration;
  registration.registrar = "Example Registrar";
  registration.created = "1995-08-14";
  registration.expires = "2030-08-13";
  registration.statuses = {"Client delete prohibited", "Client transfer prohibited"};
  LookupEvidence evidence{"example.com", registration};
  evidence.records = {
      record("A", "example.com", "93.184.215.14"),
      record("A", "www.example.com", "93.184.215.15"),
      record("AAAA", "example.com", "2606:2800::1"),
      record("MX", "example.com", "0 ."),
      record("TXT", "example.com", "\"V=SPF1 -all\""),
      record("TXT", "example.com", "\"v=spf1 include:x -all\""),  // the same signal: once
      record("TXT", "example.com", "\"google-site-verification=abc\""),
      record("TXT", "example.com", "\"OneTrust-Domain-Verification=1\""),
      record("TXT", "example.com", "\"this domain is parked\""),
      record("TXT", "example.com", "\"v=spf1 parked\""),  // only the first matching signal
  };
  evidence.nameservers = {"a.iana-servers.net", "b.iana-servers.net", "c.iana-servers.net", "d.iana-servers.net",
                          "e.iana-servers.net"};
  HttpProbe redirected = reachable("http://example.com", 301);
  redirected.final_url = "https://example.com/";
  redirected.server = "ECS";
  evidence.probes = {reachable("https://example.com", 200), redirected, unreachable("https://www.example.com", 503)};

  const std::vector<std::string> signals = build_signals(evidence, ClaimStatus::Registered);
  EXPECT_THAT(signals,
              ElementsAre("HTTP reachable at http://example.com (301 → https://example.com/ via ECS).",
                          "HTTP reachable at https://example.com (200).", "IPv4 (A): 93.184.215.14, 93.184.215.15.",
                          "IPv6 (AAAA): 2606:2800::1.", "Mail exchangers (MX): 0 ..",
                          "Nameservers: a.iana-servers.net, b.iana-servers.net, c.iana-servers.net, d.iana-servers.net.",
                          "Registered on 1995-08-14.", "Registrar: Example Registrar.",
                          "Registry expiration date: 2030-08-13.",
                          "Registry record found — domain is registered.",
                          "Registry statuses: Client delete prohibited, Client transfer prohibited.",
                          "TXT includes Google site verification.", "TXT includes OneTrust domain verification.",
                          "TXT includes SPF — outbound mail policy is declared.",
                          "TXT suggests a parking or holding page setup."));
}

}  // namespace
}  // namespace zelqor::domain
