/*
 * Tests how evidence about a domain turns into a claim and a user-facing report. `decide_claim`
 * picks a status and summary from a `LookupEvidence`, and `build_domain_report` must carry that
 * same status, summary and status signal. `build_signals` turns the evidence and the decided claim
 * into a sorted list of signal lines. The case tables fix the precedence. A registration wins
 * first. After that, any footprint counts: A, AAAA, CNAME or MX records of either name, apex
 * nameservers, or a reachable probe. With no footprint, which sources answered picks between
 * availability and one of three "could not be checked" texts. Other tests pin the exact signal and
 * warning lists word for word.
 */
#include "domain/claim_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/claim_texts.hpp"  // tests/domain
#include "domain/domain_report.hpp"

namespace zelqor::domain {
namespace {

using ::testing::ElementsAre;

// Every record gets TTL 300, so cases differ only in type, name and value; no case here depends on
// TTL.
DnsRecord record(std::string type, std::string name, std::string value) {
  return {std::move(type), std::move(name), std::move(value), 300};
}

// Builds a probe with `reachable` set and a status code, which the tables treat as an HTTP
// footprint.
HttpProbe reachable(std::string url, std::uint16_t status) {
  HttpProbe probe;
  probe.url = std::move(url);
  probe.reachable = true;
  probe.status_code = status;
  return probe;
}

// Leaves `reachable` at its default. The cases show such a probe is no footprint even when it
// carries a status code such as 404.
HttpProbe unreachable(std::string url, std::optional<std::uint16_t> status) {
  HttpProbe probe;
  probe.url = std::move(url);
  probe.status_code = status;
  return probe;
}

// Defaults to an empty `Registration`: the cases show a `Found` outcome alone makes the claim
// `Registered`, whatever the registration holds.
RegistryLookup found(Registration registration = {}) { return {RegistryOutcome::Found, std::move(registration)}; }
// `NoRecord` means the registry answered that it has nothing. `Unanswered` means it gave no usable
// reply. With DNS silent, this difference chooses the DNS-silent text over the nothing-answered
// text.
const RegistryLookup kNoRecord{RegistryOutcome::NoRecord, std::nullopt};
const RegistryLookup kRegistrySilent{RegistryOutcome::Unanswered, std::nullopt};

using namespace testing;  // the claim texts

// One table row. `summary` views a constant from `claim_texts.hpp`, compared byte for byte.
struct ClaimCase {
  const char* name;
  LookupEvidence evidence;
  ClaimStatus status;
  std::string_view summary;
};

// Checks one case along both paths: the bare claim, and the full report built from the same
// evidence under the input "input". `SCOPED_TRACE` labels any failure with the case name.
void expect_claim(const ClaimCase& c) {
  SCOPED_TRACE(c.name);
  const Claim claim = decide_claim(c.evidence);
  EXPECT_EQ(claim.status, c.status);
  EXPECT_EQ(claim.summary, c.summary);
  // The report carries the claim's own summary, and its status signal among the signals.
  const DomainLookupResult report = build_domain_report("input", c.evidence);
  EXPECT_EQ(report.claim_status, c.status);
  EXPECT_EQ(report.claim_summary, c.summary);
  // `Contains` only asks that the status signal appears somewhere; its position is pinned by the
  // exact-list tests below.
  EXPECT_THAT(report.signals, ::testing::Contains(std::string(claim.status_signal)));
}

// Every row has DNS answered, so silence never picks the text here: only registration and
// footprint do.
TEST(ClaimReport, StatusFollowsRegistryThenFootprint) {
  // The resolver answered every time: only the evidence decides.
  const auto answered = DnsOutcome::Answered;
  // An NS record counts only as apex delegation. The apex row supplies both the NS record and the
  // `nameservers` list. An NS record on www with no `nameservers` entry leaves the name likely
  // available, as TXT, SOA and OTHER records do.
  const ClaimCase cases[] = {
      {"nothing at all", {.domain = "free.com", .dns = answered}, ClaimStatus::LikelyAvailable, kAvailableSummary},
      {"a registration alone", {.domain = "taken.com", .registry = found(), .dns = answered}, ClaimStatus::Registered,
       kRegisteredSummary},
      {"registration beats everything",
       {.domain = "taken.com", .registry = found(), .records = {record("A", "taken.com", "1.2.3.4")}, .dns = answered},
       ClaimStatus::Registered, kRegisteredSummary},
      {"an A record of the www name",
       {.domain = "x.com", .records = {record("A", "www.x.com", "1.2.3.4")}, .dns = answered},
       ClaimStatus::Inconclusive, kInUseSummary},
      {"AAAA", {.domain = "x.com", .records = {record("AAAA", "x.com", "::1")}, .dns = answered},
       ClaimStatus::Inconclusive, kInUseSummary},
      {"CNAME", {.domain = "x.com", .records = {record("CNAME", "www.x.com", "x.net.")}, .dns = answered},
       ClaimStatus::Inconclusive, kInUseSummary},
      {"MX", {.domain = "x.com", .records = {record("MX", "x.com", "10 mx.x.com.")}, .dns = answered},
       ClaimStatus::Inconclusive, kInUseSummary},
      {"apex nameservers",
       {.domain = "x.com", .records = {record("NS", "x.com", "ns1.x.net.")}, .nameservers = {"ns1.x.net"},
        .dns = answered},
       ClaimStatus::Inconclusive, kInUseSummary},
      {"an NS record of the www name counts for nothing",
       {.domain = "x.com", .records = {record("NS", "www.x.com", "ns1.x.net.")}, .dns = answered},
       ClaimStatus::LikelyAvailable, kAvailableSummary},
      {"TXT, SOA and other records count for nothing",
       {.domain = "x.com",
        .records = {record("TXT", "x.com", "\"v=spf1 -all\""), record("SOA", "x.com", "a. b. 1 2 3 4 5"),
                    record("OTHER", "x.com", "sig")},
        .dns = answered},
       ClaimStatus::LikelyAvailable, kAvailableSummary},
      {"a reachable probe", {.domain = "x.com", .probes = {reachable("https://x.com", 200)}, .dns = answered},
       ClaimStatus::Inconclusive, kInUseSummary},
      {"an answering but unreachable probe",
       {.domain = "x.com",
        .probes = {unreachable("https://x.com", 404), unreachable("http://x.com", std::nullopt)},
        .dns = answered},
       ClaimStatus::LikelyAvailable, kAvailableSummary},
      // A footprint is evidence whichever source was silent: the in-use words stay.
      {"a reachable probe while the registry and DNS were silent",
       {.domain = "x.com", .registry = kRegistrySilent, .probes = {reachable("https://x.com", 200)},
        .dns = DnsOutcome::Unanswered},
       ClaimStatus::Inconclusive, kInUseSummary},
  };
  // Each row is checked independently, and a failing row does not stop the rest.
  for (const ClaimCase& c : cases) expect_claim(c);
}

// Truth table for evidence with no footprint. Availability is claimed when the registry said
// `NoRecord` and DNS did not fail (answered or not asked), or when DNS answered even though the
// registry was silent. Each silent combination maps to its own summary. Any `Found` registration
// still yields `Registered`, whatever DNS did.
TEST(ClaimReport, NothingFoundClaimsAvailabilityOnlyWhenASourceAnswered) {
  // No footprint at all; what the registry and the resolver said decides.
  const ClaimCase cases[] = {
      {"registry silent, DNS answered", {.domain = "x.com", .registry = kRegistrySilent, .dns = DnsOutcome::Answered},
       ClaimStatus::LikelyAvailable, kAvailableSummary},
      {"no record, DNS answered", {.domain = "x.com", .registry = kNoRecord, .dns = DnsOutcome::Answered},
       ClaimStatus::LikelyAvailable, kAvailableSummary},
      {"no record, DNS not asked", {.domain = "x.com", .registry = kNoRecord, .dns = DnsOutcome::NotAsked},
       ClaimStatus::LikelyAvailable, kAvailableSummary},
      {"registry silent, DNS silent", {.domain = "x.com", .registry = kRegistrySilent, .dns = DnsOutcome::Unanswered},
       ClaimStatus::Inconclusive,
       kNothingAnsweredSummary},
      {"registry silent, DNS not asked", {.domain = "x.com", .registry = kRegistrySilent, .dns = DnsOutcome::NotAsked},
       ClaimStatus::Inconclusive,
       kRegistrySilentSummary},
      {"registry silent, DNS not asked, probes unanswered",
       {.domain = "x.com", .registry = kRegistrySilent, .probes = {unreachable("https://x.com", std::nullopt)},
        .dns = DnsOutcome::NotAsked},
       ClaimStatus::Inconclusive,
       kRegistrySilentSummary},
      {"no record, DNS silent", {.domain = "x.com", .registry = kNoRecord, .dns = DnsOutcome::Unanswered},
       ClaimStatus::Inconclusive,
       kDnsSilentSummary},
      {"a registration, DNS silent", {.domain = "x.com", .registry = found(), .dns = DnsOutcome::Unanswered},
       ClaimStatus::Registered, kRegisteredSummary},
      {"a registration, DNS not asked", {.domain = "x.com", .registry = found(), .dns = DnsOutcome::NotAsked},
       ClaimStatus::Registered, kRegisteredSummary},
  };
  // Each row is checked independently, and a failing row does not stop the rest.
  for (const ClaimCase& c : cases) expect_claim(c);
}

TEST(ClaimReport, ASilentSourceIsNamedInTheSignals) {
  // What the user reads when nothing answered: no word of signals that were never seen.
  const DomainLookupResult offline = build_domain_report(
      "gone.com", {.domain = "gone.com", .registry = kRegistrySilent, .dns = DnsOutcome::Unanswered});
  // The exact order expected: the apex-delegation line, then the no-footprint line naming the
  // evidence domain, then the status signal.
  EXPECT_THAT(offline.signals,
              ElementsAre("No apex nameserver delegation found.", "No public DNS or HTTP footprint found for gone.com.",
                          kNothingAnsweredSignal));
  // With nothing answered, both the registry-unavailable warning and the inconclusive warning
  // appear, in that order.
  EXPECT_THAT(offline.warnings,
              ElementsAre("Registry data was unavailable. Use DNS and HTTP signals before assuming availability.",
                          "Treat inconclusive results as unverified. Some registries redact data or block automated "
                          "lookups."));

  const DomainLookupResult not_asked = build_domain_report(
      "gone.com", {.domain = "gone.com", .registry = kRegistrySilent, .dns = DnsOutcome::NotAsked});
  EXPECT_THAT(not_asked.signals,
              ::testing::Contains(std::string(kRegistrySilentSignal)));
  const DomainLookupResult no_record = build_domain_report(
      "gone.com", {.domain = "gone.com", .registry = kNoRecord, .dns = DnsOutcome::Unanswered});
  EXPECT_THAT(no_record.signals,
              ::testing::Contains(std::string(kDnsSilentSignal)));
  // Iterates over pointers so the three reports are compared in place. None of the silent outcomes
  // may carry the in-use signal.
  for (const auto* report : {&offline, &not_asked, &no_record}) {
    EXPECT_THAT(report->signals, ::testing::Not(::testing::Contains(std::string(kInUseSignal))));
  }
}

TEST(ClaimReport, SummariesSignalsAndWarningsOfEachStatus) {
  // The input is padded with spaces, yet the signals name "free.com", the domain taken from the
  // evidence.
  const DomainLookupResult available =
      build_domain_report(" free.com ", {.domain = "free.com", .dns = DnsOutcome::Answered});
  EXPECT_EQ(available.claim_summary,
            "No registry record and no DNS or HTTP footprint were detected. The name may still be available.");
  EXPECT_THAT(available.signals,
              ElementsAre("No apex nameserver delegation found.", "No public DNS or HTTP footprint found for free.com.",
                          "No registry, DNS, or HTTP footprint detected at inspection time."));
  // The registry was left at its default here, and the report still warns that registry data was
  // unavailable.
  EXPECT_THAT(available.warnings,
              ElementsAre("Registry data was unavailable. Use DNS and HTTP signals before assuming availability.",
                          "Likely available is not a guarantee. Confirm with an authoritative source before acting."));

  const DomainLookupResult used = build_domain_report(
      "used.com", {.domain = "used.com", .records = {record("A", "used.com", "1.2.3.4")}, .dns = DnsOutcome::Answered});
  EXPECT_EQ(used.claim_summary,
            "DNS or HTTP signals suggest the name is in use, but registry confirmation was unavailable.");
  // A single A record gives an "IPv4 (A)" line ahead of the apex line, and the in-use status
  // signal takes the last place.
  EXPECT_THAT(used.signals, ElementsAre("IPv4 (A): 1.2.3.4.", "No apex nameserver delegation found.",
                                        "Operational signals exist, but registry confirmation was incomplete."));
  EXPECT_THAT(used.warnings,
              ElementsAre("Registry data was unavailable. Use DNS and HTTP signals before assuming availability.",
                          "Treat inconclusive results as unverified. Some registries redact data or block automated "
                          "lookups."));

  // DNS is left at its default. The registration alone sets the summary and the registered signal.
  const DomainLookupResult taken = build_domain_report("taken.com", {.domain = "taken.com", .registry = found()});
  EXPECT_EQ(taken.claim_summary, "Registry data shows an active domain record. Treat this name as claimed.");
  EXPECT_THAT(taken.signals, ElementsAre("No apex nameserver delegation found.",
                                         "No public DNS or HTTP footprint found for taken.com.",
                                         "Registry record found — domain is registered."));
  // A registered claim carries no warnings at all, unlike the other two statuses.
  EXPECT_TRUE(taken.warnings.empty());
}

TEST(ClaimReport, SignalsFromFullEvidenceAreSortedByBytesWithoutRepeats) {
  Registration registration;
  registration.registrar = "Example Registrar";
  registration.created = "1995-08-14";
  registration.expires = "2030-08-13";
  registration.statuses = {"Client delete prohibited", "Client transfer prohibited"};
  LookupEvidence evidence{.domain = "example.com", .registry = found(registration)};
  // The A records of the apex and of www merge into one IPv4 line. MX value "0 ." plus the closing
  // period gives "0 ..". The duplicate SPF text appears only once.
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
  // Five nameservers are given, but the expected line lists only the first four.
  evidence.nameservers = {"a.iana-servers.net", "b.iana-servers.net", "c.iana-servers.net", "d.iana-servers.net",
                          "e.iana-servers.net"};
  // A reachable probe with a `final_url` and a `server` renders as "(301 → final URL via server)".
  // A plain probe shows only its status.
  HttpProbe redirected = reachable("http://example.com", 301);
  redirected.final_url = "https://example.com/";
  redirected.server = "ECS";
  // The unreachable 503 probe contributes no line.
  evidence.probes = {reachable("https://example.com", 200), redirected, unreachable("https://www.example.com", 503)};

  // The claim is decided from the same evidence, so the registered status signal sorts in among
  // the evidence lines.
  const std::vector<std::string> signals = build_signals(evidence, decide_claim(evidence));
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
