/*
 * Sizes parallel work from two machine figures. read_machine_figures collects the processor count
 * from the affinity mask and reads /proc/meminfo, and parse_mem_available pulls the MemAvailable
 * figure out of that text. compute_governor_state turns both figures into an inference thread
 * count and a crawl width. Mode and status are never set there, so the state it returns always
 * carries Polite and FullSpeed. to_json writes the names and counts in fixed key order.
 */
#include "settings/governor.hpp"

#include <sched.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace zelqor::settings {

std::string_view governor_mode_name(GovernorMode mode) {
  switch (mode) {
    case GovernorMode::Polite: return "Polite";
    case GovernorMode::Performance: return "Performance";
    case GovernorMode::Background: return "Background";
  }
  // Reached only for a value outside the enumerators; it keeps the function returning a name.
  return "Polite";
}

std::string_view governor_status_name(GovernorStatus status) {
  switch (status) {
    case GovernorStatus::FullSpeed: return "FullSpeed";
    case GovernorStatus::Yielding: return "Yielding";
    case GovernorStatus::PausedLowMemory: return "PausedLowMemory";
  }
  return "FullSpeed";
}

void to_json(nlohmann::ordered_json& json, const GovernorState& state) {
  json = nlohmann::ordered_json::object();
  json["mode"] = governor_mode_name(state.mode);
  json["status"] = governor_status_name(state.status);
  json["inference_threads"] = state.inference_threads;
  json["crawl_concurrency"] = state.crawl_concurrency;
}

std::optional<std::uint64_t> parse_mem_available(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    // find gives npos on a last line with no newline; min clamps it, so substr takes the rest of
    // the text and `at` moves past the end, which ends the loop.
    const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    // The first line that starts with the key decides the result; other lines are skipped.
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint64_t kibibytes = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kibibytes);
    // Exactly " kB" must follow the digits. For example, "MemAvailable:   8123456 kB" gives
    // 8123456 × 1024 = 8,318,418,944 bytes. A missing unit or trailing text gives nullopt.
    if (error != std::errc() || std::string_view(rest, line.data() + line.size()) != " kB") return std::nullopt;
    // Keeps the multiplication by 1024 from wrapping.
    if (kibibytes > UINT64_MAX / 1024) return std::nullopt;
    return kibibytes * 1024;
  }
  return std::nullopt;
}

MachineFigures read_machine_figures() {
  MachineFigures figures;
  cpu_set_t set;
  CPU_ZERO(&set);
  // A failed call or a zero count leaves processors unset, and compute_governor_state reads that
  // as zero.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) figures.processors = static_cast<std::uint32_t>(count);
  }
  // An unreadable file leaves the memory figure unset, and it then counts as low memory.
  std::ifstream meminfo("/proc/meminfo");
  if (meminfo) {
    std::ostringstream text;
    text << meminfo.rdbuf();
    figures.available_memory_bytes = parse_mem_available(text.str());
  }
  return figures;
}

GovernorState compute_governor_state(const MachineFigures& figures) {
  GovernorState state;
  // Worked: 8 processors give 6 threads; 3 give 1, which is raised to 2; unknown counts as 0 and
  // gives 2. Available memory below 2 GiB, or unread, gives crawl width 2; 2 GiB or more gives 4.
  const std::uint32_t processors = figures.processors.value_or(0);
  // Leave two processors to the rest of the machine, but never run inference on fewer than two.
  state.inference_threads = std::max<std::uint32_t>(processors >= 2 ? processors - 2 : 0, 2);
  // An unreadable memory figure counts as low memory.
  state.crawl_concurrency = figures.available_memory_bytes.value_or(0) < kLowMemoryBytes ? 2 : 4;
  return state;
}

GovernorState compute_governor_state() { return compute_governor_state(read_machine_figures()); }

}  // namespace zelqor::settings
