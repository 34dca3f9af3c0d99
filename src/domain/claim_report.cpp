/*
 * Judges a domain lookup from its gathered evidence and turns the verdict into report text.
 * decide_claim picks one of six fixed claims, each tying a status to its summary and its status
 * signal. build_signals starts from that claim's signal and adds registration, nameserver,
 * address, TXT and HTTP signals. build_warnings adds cautions from the registration and the
 * status. The claim texts are string literals, so the views a claim holds stay valid after the
 * evidence is gone.
 */
#include "domain/claim_report.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "url/ascii.hpp"

namespace zelqor::domain {
namespace {

// At most this many apex nameservers are named in the one nameserver signal; with six nameservers,
// the first four in record order appear and the rest are left out.
constexpr std::size_t kNameserversInSignal = 4;

// A TXT pattern and the signal it yields; an empty marker fills the unused second slot and never
// matches.
struct TxtSignal {
  std::array<std::string_view, 2> markers;  // the value contains either one
  std::string_view signal;
};

// Checked in order; one signal at most for each TXT record.
constexpr std::array<TxtSignal, 4> kTxtSignals = {{
    {{"v=spf1", ""}, "TXT includes SPF — outbound mail policy is declared."},
    {{"google-site-verification", ""}, "TXT includes Google site verification."},
    {{"onetrust-domain-verification", ""}, "TXT includes OneTrust domain verification."},
    {{"parked", "parking"}, "TXT suggests a parking or holding page setup."},
}};

// True when any record has exactly this type; the comparison is case-sensitive, and the DNS parser
// writes upper-case type names.
bool has_type(const std::vector<DnsRecord>& records, std::string_view type) {
  return std::any_of(records.begin(), records.end(), [&](const DnsRecord& record) { return record.record_type == type; });
}

bool any_reachable(const std::vector<HttpProbe>& probes) {
  return std::any_of(probes.begin(), probes.end(), [](const HttpProbe& probe) { return probe.reachable; });
}

// The six verdicts decide_claim can return; each pairs a status with its summary sentence and the
// signal that states it.
constexpr Claim kRegistered{ClaimStatus::Registered,
                            "Registry data shows an active domain record. Treat this name as claimed.",
                            "Registry record found — domain is registered."};
constexpr Claim kNoFootprint{
    ClaimStatus::LikelyAvailable,
    "No registry record and no DNS or HTTP footprint were detected. The name may still be available.",
    "No registry, DNS, or HTTP footprint detected at inspection time."};
constexpr Claim kFootprintUnconfirmed{
    ClaimStatus::Inconclusive,
    "DNS or HTTP signals suggest the name is in use, but registry confirmation was unavailable.",
    "Operational signals exist, but registry confirmation was incomplete."};

// Nothing points at the name, but the sources that could have shown it did not answer: their
// silence is no evidence, and the words say which source it was.
constexpr Claim kNothingAnswered{
    ClaimStatus::Inconclusive,
    "Neither the registry nor DNS gave a usable answer, so it is unknown whether this name is taken. Try again "
    "later.",
    "No usable answer from the registry or DNS — the name could not be checked."};
constexpr Claim kRegistrySilentDnsNotAsked{
    ClaimStatus::Inconclusive,
    "The registry gave no usable answer and DNS was not asked, so it is unknown whether this name is taken. Try "
    "again later.",
    "No usable answer from the registry, and DNS was not asked — the name could not be checked."};
constexpr Claim kNoRecordDnsSilent{
    ClaimStatus::Inconclusive,
    "The registry holds no record of this name, but DNS gave no usable answer, so its availability could not be "
    "confirmed. Try again later.",
    "No registry record, but no usable answer from DNS — availability could not be confirmed."};

// Adds one signal for each registry detail that is present, in the order registrar, expiry,
// creation, statuses; all statuses are joined with commas into a single signal.
void add_registration_signals(const Registration& registration, std::vector<std::string>& signals) {
  if (registration.registrar) signals.push_back(fmt::format("Registrar: {}.", *registration.registrar));
  if (registration.expires) signals.push_back(fmt::format("Registry expiration date: {}.", *registration.expires));
  if (registration.created) signals.push_back(fmt::format("Registered on {}.", *registration.created));
  if (!registration.statuses.empty()) {
    signals.push_back(fmt::format("Registry statuses: {}.", fmt::join(registration.statuses, ", ")));
  }
}

// Gathers every value of one record type into one signal, so two A records with values v1 and v2
// give "IPv4 (A): v1, v2."; a type with no record adds nothing.
void add_address_signal(const std::vector<DnsRecord>& records, std::string_view type, std::string_view label,
                        std::vector<std::string>& signals) {
  std::vector<std::string_view> values;
  for (const DnsRecord& record : records) {
    if (record.record_type == type) values.push_back(record.value);
  }
  if (!values.empty()) signals.push_back(fmt::format("{}: {}.", label, fmt::join(values, ", ")));
}

// Lower-cases a copy so markers match in any case, then returns the first table entry whose marker
// occurs anywhere in the value, so a value holding both an SPF and a parking marker yields only
// the SPF signal.
std::optional<std::string_view> txt_signal(std::string_view value) {
  std::string lower(value);
  ascii_lowercase_in_place(lower);
  for (const TxtSignal& candidate : kTxtSignals) {
    for (std::string_view marker : candidate.markers) {
      if (!marker.empty() && lower.find(marker) != std::string::npos) return candidate.signal;
    }
  }
  return std::nullopt;
}

// The detail is the status code, then the final address after an arrow and the server after "via",
// each only when present; status 200 with server S gives "HTTP reachable at <url> (200 via S).".
std::string reachable_signal(const HttpProbe& probe) {
  std::string detail = probe.status_code ? std::to_string(*probe.status_code) : std::string();
  if (probe.final_url) detail += " → " + *probe.final_url;
  if (probe.server) detail += " via " + *probe.server;
  return fmt::format("HTTP reachable at {} ({}).", probe.url, detail);
}

}  // namespace

std::string_view claim_status_name(ClaimStatus status) {
  switch (status) {
    case ClaimStatus::Registered: return "Registered";
    case ClaimStatus::LikelyAvailable: return "LikelyAvailable";
    case ClaimStatus::Inconclusive: return "Inconclusive";
  }
  return {};
}

Claim decide_claim(const LookupEvidence& evidence) {
  // A registration settles the claim before any other evidence is looked at, whatever the DNS
  // outcome.
  if (evidence.registry.registration) return kRegistered;
  // NS records count only through the apex nameserver list.
  const bool footprint = !evidence.nameservers.empty() || has_type(evidence.records, "A") ||
                         has_type(evidence.records, "AAAA") || has_type(evidence.records, "CNAME") ||
                         has_type(evidence.records, "MX") || any_reachable(evidence.probes);
  // Any footprint wins over every registry and DNS outcome checked below.
  if (footprint) return kFootprintUnconfirmed;
  // Only a NoRecord outcome counts as the registry answering; any other outcome without a
  // registration is treated as silence.
  const bool registry_answered = evidence.registry.outcome == RegistryOutcome::NoRecord;
  switch (evidence.dns) {
    case DnsOutcome::Answered: return kNoFootprint;
    // Trace: no registration, no footprint, registry NoRecord and every DNS question failed give
    // kNoRecordDnsSilent; the same evidence with any other registry outcome gives
    // kNothingAnswered.
    case DnsOutcome::Unanswered: return registry_answered ? kNoRecordDnsSilent : kNothingAnswered;
    case DnsOutcome::NotAsked: return registry_answered ? kNoFootprint : kRegistrySilentDnsNotAsked;
  }
  // Reached only for a DnsOutcome value outside the three cases above.
  return kNothingAnswered;
}

std::vector<std::string> build_signals(const LookupEvidence& evidence, const Claim& claim) {
  std::vector<std::string> signals;
  // The claim's own signal is added first, but the final sort places it by its bytes like every
  // other signal.
  signals.emplace_back(claim.status_signal);
  if (evidence.registry.registration) add_registration_signals(*evidence.registry.registration, signals);

  const std::vector<std::string>& nameservers = evidence.nameservers;
  if (!nameservers.empty()) {
    // Caps the shown range at kNameserversInSignal without running past the end when fewer
    // nameservers exist.
    const auto shown = nameservers.begin() + static_cast<std::ptrdiff_t>(std::min(nameservers.size(), kNameserversInSignal));
    signals.push_back(fmt::format("Nameservers: {}.", fmt::join(nameservers.begin(), shown, ", ")));
  } else {
    signals.emplace_back("No apex nameserver delegation found.");
  }

  add_address_signal(evidence.records, "A", "IPv4 (A)", signals);
  add_address_signal(evidence.records, "AAAA", "IPv6 (AAAA)", signals);
  add_address_signal(evidence.records, "MX", "Mail exchangers (MX)", signals);
  for (const DnsRecord& record : evidence.records) {
    if (record.record_type != "TXT") continue;
    if (auto signal = txt_signal(record.value)) signals.emplace_back(*signal);
  }
  for (const HttpProbe& probe : evidence.probes) {
    if (probe.reachable) signals.push_back(reachable_signal(probe));
  }
  // Any record at all suppresses this sentence, even one of a type that decide_claim does not
  // count as a footprint, such as TXT.
  if (evidence.records.empty() && !any_reachable(evidence.probes)) {
    signals.push_back(fmt::format("No public DNS or HTTP footprint found for {}.", evidence.domain));
  }

  // Sorting brings equal signals together so unique drops every repeat, e.g. two SPF TXT records
  // give one SPF signal; the returned order is byte order, not the order of adding.
  std::stable_sort(signals.begin(), signals.end());
  signals.erase(std::unique(signals.begin(), signals.end()), signals.end());
  return signals;
}

// With a status from decide_claim on the same evidence, Registered gets no warning and both other
// statuses get two, since they arise only without a registration.
std::vector<std::string> build_warnings(const LookupEvidence& evidence, ClaimStatus status) {
  std::vector<std::string> warnings;
  if (!evidence.registry.registration) {
    warnings.emplace_back("Registry data was unavailable. Use DNS and HTTP signals before assuming availability.");
  }
  if (status == ClaimStatus::Inconclusive) {
    warnings.emplace_back("Treat inconclusive results as unverified. Some registries redact data or block automated lookups.");
  } else if (status == ClaimStatus::LikelyAvailable) {
    warnings.emplace_back("Likely available is not a guarantee. Confirm with an authoritative source before acting.");
  }
  return warnings;
}

}  // namespace zelqor::domain
