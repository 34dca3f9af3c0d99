#pragma once

// The JSON of an optional reply field: its value, or null when absent.

#include <optional>

#include <nlohmann/json.hpp>

namespace zelqor::runs {

template <typename T>
nlohmann::ordered_json value_or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace zelqor::runs
