#pragma once

// One model of the local catalogue as the model view lists it.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "settings/model_fit.hpp"

namespace zelqor::settings {

struct ModelInfo {
  std::int64_t id = 0;
  std::string name;
  std::string quant;
  std::int64_t size_bytes = 0;
  std::string source_url;
  bool is_active = false;
  ModelFit fit = ModelFit::Exceeds;
  std::optional<float> tokens_per_sec;  // absent when unmeasured or not finite

  friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};

// {"id","name","quant","size_bytes","source_url","is_active","fit","tokens_per_sec"}, in that
// order; the fit as its variant name, the speed as its 32-bit float's shortest text or null.
void to_json(nlohmann::ordered_json& json, const ModelInfo& model);

}  // namespace zelqor::settings
