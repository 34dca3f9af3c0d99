/*
 * Turns the status column text into a RunStatus variant and writes that variant as JSON. Exact
 * texts are matched first, then prefix texts. The remainder after a prefix carries either two
 * progress counts or a failure cause, and any other text falls back to Pending.
 */
#include "runs/run_status.hpp"

#include <limits>
#include <optional>
#include <type_traits>

#include "db/run_status_text.hpp"

namespace zelqor::runs {
namespace {

constexpr std::string_view kCrawlingPrefix = db::kCrawlingStatusPrefix;
constexpr std::string_view kAnalyzingPrefix = db::kAnalyzingStatusPrefix;
constexpr std::string_view kFailedPrefix = db::kFailedStatusPrefix;

// A piece that counts: one optional "+", then at least one ASCII digit, within u32.
std::optional<std::uint32_t> count_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : piece) {
    // A "-", a space or any other non-digit makes the whole piece not a count.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps value at or below the u32 maximum before the next multiply,
    // so the u64 never overflows. "4294967296" is rejected here.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> parse_progress_counts(std::string_view rest) {
  std::optional<std::uint32_t> first;
  std::optional<std::uint32_t> second;
  while (true) {
    // With no colon left, substr(0, npos) takes the whole remainder as the last piece.
    const std::size_t colon = rest.find(':');
    const std::optional<std::uint32_t> count = count_piece(rest.substr(0, colon));
    // Example: "3:x:10:7" gives first 3, skips "x", then takes 10 as second and stops, so 7 is
    // never read. The result is (3, 10).
    if (count) {
      if (!first) {
        first = count;
      } else {
        second = count;
        break;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  // An empty or countless remainder yields (0, 1): the total defaults to 1, not 0.
  return {first.value_or(0), second.value_or(1)};
}

RunStatus parse_run_status(std::string_view text) {
  if (text == db::kCancelledStatus) return {RunStatus::Cancelled{}};
  if (text == db::kScoringStatus) return {RunStatus::Scoring{}};
  if (text == db::kDoneStatus) return {RunStatus::Done{}};
  if (text.starts_with(kCrawlingPrefix)) {
    const auto [crawled, total] = parse_progress_counts(text.substr(kCrawlingPrefix.size()));
    return {RunStatus::Crawling{crawled, total}};
  }
  if (text.starts_with(kAnalyzingPrefix)) {
    const auto [analyzed, total] = parse_progress_counts(text.substr(kAnalyzingPrefix.size()));
    return {RunStatus::Analyzing{analyzed, total}};
  }
  // The cause is the rest of the text after the prefix, unchanged and possibly empty.
  if (text.starts_with(kFailedPrefix)) return {RunStatus::Failed{std::string(text.substr(kFailedPrefix.size()))}};
  return {RunStatus::Pending{}};
}

void to_json(nlohmann::ordered_json& json, const RunStatus& status) {
  std::visit(
      [&json](const auto& state) {
        using State = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<State, RunStatus::Pending>) {
          json = "Pending";
        } else if constexpr (std::is_same_v<State, RunStatus::Crawling>) {
          json = {{"Crawling", {{"crawled", state.crawled}, {"total", state.total}}}};
        } else if constexpr (std::is_same_v<State, RunStatus::Analyzing>) {
          json = {{"Analyzing", {{"analyzed", state.analyzed}, {"total", state.total}}}};
        } else if constexpr (std::is_same_v<State, RunStatus::Scoring>) {
          json = "Scoring";
        } else if constexpr (std::is_same_v<State, RunStatus::Done>) {
          json = "Done";
        } else if constexpr (std::is_same_v<State, RunStatus::Paused>) {
          json = {{"Paused", {{"reason", state.reason}}}};
        } else if constexpr (std::is_same_v<State, RunStatus::Failed>) {
          json = {{"Failed", {{"cause", state.cause}}}};
        } else {
          json = "Cancelled";
        }
      },
      status.state);
}

}  // namespace zelqor::runs
