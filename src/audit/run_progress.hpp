#pragma once

// The progress texts a run's status column holds, from "pending" to "done", a "failed:" text or
// "cancelled". Counts are plain decimal.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_error.hpp"

namespace zelqor::audit {

inline constexpr std::string_view kPendingStatus = "pending";
inline constexpr std::string_view kScoringStatus = "scoring";
inline constexpr std::string_view kDoneStatus = "done";
inline constexpr std::string_view kCancelledStatus = "cancelled";
inline constexpr std::string_view kFailedStatusPrefix = "failed:";
inline constexpr std::string_view kInterruptedStatus =
    "failed:Audit was interrupted before completion.";

// "crawling:{done}:{total}".
std::string crawling_status(std::uint64_t done, std::uint64_t total);

// "analyzing:{done}:{total}".
std::string analyzing_status(std::uint64_t done, std::uint64_t total);

// The text with every line feed and carriage return replaced by one blank, so that a stored
// failure stays on one line; nothing else changes.
std::string failure_status_text(std::string_view text);

// "failed:" followed by the error's display text on one line.
std::string failed_status(const AppError& error);

}  // namespace zelqor::audit
