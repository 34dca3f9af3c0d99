#pragma once

// Conversions shared by the readers of the backlink tables and their replies.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace zelqor::backlinks {

// Counters are stored as 64-bit integers and replied as 32-bit ones: the low 32 bits are kept.
inline std::uint32_t low_32_bits(std::int64_t value) { return static_cast<std::uint32_t>(value & 0xFFFFFFFF); }

// An optional field of a reply: its value, or null when absent.
template <typename T>
nlohmann::ordered_json optional_json(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace zelqor::backlinks
