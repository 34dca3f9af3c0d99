#pragma once

// Writing the progress texts of a run's status column (db/run_status_text.hpp names them). Counts
// are plain decimal.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_error.hpp"
#include "db/run_status_text.hpp"

namespace zelqor::audit {

using db::kCancelledStatus;
using db::kDoneStatus;
using db::kFailedStatusPrefix;
using db::kPendingStatus;
using db::kScoringStatus;
inline constexpr std::string_view kInterruptedStatus = db::kInterruptedRunStatus;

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
