#include "settings/model_info.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

namespace zelqor::settings {
namespace {

// The double nearest to the float's shortest text: written by the JSON writer as that text (30.0,
// 0.1) rather than as the float's full binary expansion (0.10000000149011612).
double shortest_double(float value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double nearest = value;
  std::from_chars(buffer, written.ptr, nearest);
  return nearest;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const ModelInfo& model) {
  json = nlohmann::ordered_json::object();
  json["id"] = model.id;
  json["name"] = model.name;
  json["quant"] = model.quant;
  json["size_bytes"] = model.size_bytes;
  json["source_url"] = model.source_url;
  json["is_active"] = model.is_active;
  json["fit"] = model_fit_name(model.fit);
  json["tokens_per_sec"] =
      model.tokens_per_sec ? nlohmann::ordered_json(shortest_double(*model.tokens_per_sec)) : nullptr;
}

}  // namespace zelqor::settings
