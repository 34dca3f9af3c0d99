#pragma once

// The resource governor sizes parallel work to the machine: threads for local inference and the
// width of the site crawl's fetch batches. It holds no state and is computed afresh on each ask.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/governor_mode.hpp"

namespace zelqor::settings {

enum class GovernorStatus { FullSpeed, Yielding, PausedLowMemory };

std::string_view governor_mode_name(GovernorMode mode);
std::string_view governor_status_name(GovernorStatus status);

struct GovernorState {
  GovernorMode mode = GovernorMode::Polite;
  GovernorStatus status = GovernorStatus::FullSpeed;
  std::uint32_t inference_threads = 2;
  std::uint32_t crawl_concurrency = 2;

  friend bool operator==(const GovernorState&, const GovernorState&) = default;
};

// {"mode":…,"status":…,"inference_threads":…,"crawl_concurrency":…}, in that order.
void to_json(nlohmann::ordered_json& json, const GovernorState& state);

inline constexpr std::uint64_t kLowMemoryBytes = 2'147'483'648;  // 2 GiB

// What the governor reads of the machine; nullopt where the figure cannot be read.
struct MachineFigures {
  std::optional<std::uint32_t> processors;
  std::optional<std::uint64_t> available_memory_bytes;
};

// Processors this process may run on (sched_getaffinity) and MemAvailable of /proc/meminfo.
MachineFigures read_machine_figures();
// The MemAvailable line of /proc/meminfo text, in bytes.
std::optional<std::uint64_t> parse_mem_available(std::string_view meminfo);

GovernorState compute_governor_state(const MachineFigures& figures);
// compute_governor_state(read_machine_figures()).
GovernorState compute_governor_state();

}  // namespace zelqor::settings
