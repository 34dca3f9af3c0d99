#pragma once

// Helpers for writing reply records as JSON: optional fields as their value or null, and objects
// built field by field in their declared order.

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

namespace zelqor::runs {

template <typename T>
nlohmann::ordered_json value_or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Makes `json` an empty object with room for `fields` keys and returns its fields, to which the
// caller appends each key once, in order (emplace_back). Unlike operator[], appending does not
// look the key up first: a large reply writes the same few keys tens of thousands of times.
inline nlohmann::ordered_json::object_t& start_object(nlohmann::ordered_json& json, std::size_t fields) {
  json = nlohmann::ordered_json::object();
  auto& object = json.get_ref<nlohmann::ordered_json::object_t&>();
  object.reserve(fields);
  return object;
}

}  // namespace zelqor::runs
