/*
 * Builds the strings stored in a run's status column: a phase prefix followed by "done:total"
 * counts, or a failure prefix followed by the error text flattened onto one line.
 */
#include "audit/run_progress.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zelqor::audit {

std::string crawling_status(std::uint64_t done, std::uint64_t total) {
  // For done 3 and total 10 the result is the crawling prefix followed by "3:10".
  return fmt::format("{}{}:{}", db::kCrawlingStatusPrefix, done, total);
}

std::string analyzing_status(std::uint64_t done, std::uint64_t total) {
  return fmt::format("{}{}:{}", db::kAnalyzingStatusPrefix, done, total);
}

std::string failure_status_text(std::string_view text) {
  std::string one_line(text);
  std::replace_if(one_line.begin(), one_line.end(), [](char c) { return c == '\n' || c == '\r'; },
                  ' ');
  return one_line;
}

std::string failed_status(const AppError& error) {
  return std::string(kFailedStatusPrefix) + failure_status_text(error.display_text());
}

}  // namespace zelqor::audit
