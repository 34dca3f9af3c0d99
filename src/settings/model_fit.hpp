#pragma once

// Whether a local model file fits into the memory available to new work.

#include <cstdint>
#include <string_view>

namespace zelqor::settings {

enum class ModelFit { Comfortable, Tight, Exceeds };

std::string_view model_fit_name(ModelFit fit);

// Comfortable when the available memory covers 1.4 times the model size (computed in double
// precision and truncated, saturating at the largest 64-bit value), Tight when it covers the size
// alone, else Exceeds. A size stored as a signed column is passed as its bits read unsigned.
ModelFit model_fit(std::uint64_t size_bytes, std::uint64_t available_bytes);

}  // namespace zelqor::settings
