/*
 * Holds the exact wording users read for each claim outcome as `constexpr` string views, a summary
 * and a status signal per outcome. The tests compare report fields against them byte for byte, so
 * changing wording in the code under test needs the matching change here.
 */
#pragma once

// The claim summaries and status signals a user reads, as the domain tests expect them.

#include <string_view>

namespace zelqor::domain::testing {

// For a `Found` registry outcome, whatever DNS and probes showed.
inline constexpr std::string_view kRegisteredSummary =
    "Registry data shows an active domain record. Treat this name as claimed.";
inline constexpr std::string_view kRegisteredSignal = "Registry record found — domain is registered.";
// For no footprint with at least one source having answered usefully.
inline constexpr std::string_view kAvailableSummary =
    "No registry record and no DNS or HTTP footprint were detected. The name may still be available.";
inline constexpr std::string_view kAvailableSignal = "No registry, DNS, or HTTP footprint detected at inspection time.";
// For a footprint without a registration, whichever sources were silent.
inline constexpr std::string_view kInUseSummary =
    "DNS or HTTP signals suggest the name is in use, but registry confirmation was unavailable.";
inline constexpr std::string_view kInUseSignal = "Operational signals exist, but registry confirmation was incomplete.";

// Inconclusive because the sources did not answer.
inline constexpr std::string_view kNothingAnsweredSummary =
    "Neither the registry nor DNS gave a usable answer, so it is unknown whether this name is taken. Try again "
    "later.";
// For the case where both the registry and DNS were unanswered.
inline constexpr std::string_view kNothingAnsweredSignal =
    "No usable answer from the registry or DNS — the name could not be checked.";
// For a silent registry with DNS not asked, even when probes went unanswered.
inline constexpr std::string_view kRegistrySilentSummary =
    "The registry gave no usable answer and DNS was not asked, so it is unknown whether this name is taken. Try "
    "again later.";
inline constexpr std::string_view kRegistrySilentSignal =
    "No usable answer from the registry, and DNS was not asked — the name could not be checked.";
// For a registry answer of no record with DNS unanswered.
inline constexpr std::string_view kDnsSilentSummary =
    "The registry holds no record of this name, but DNS gave no usable answer, so its availability could not be "
    "confirmed. Try again later.";
inline constexpr std::string_view kDnsSilentSignal =
    "No registry record, but no usable answer from DNS — availability could not be confirmed.";

}  // namespace zelqor::domain::testing
