/*
 * Classifies a model size against available memory. It compares first with a threshold of 1.4
 * times the size and then with the bare size; model_fit_name gives each class its reply name.
 */
#include "settings/model_fit.hpp"

namespace zelqor::settings {
namespace {

constexpr double kHeadroom = 1.4;
constexpr double kTwoToThe64 = 18446744073709551616.0;

// size × 1.4 in double precision, truncated; beyond the 64-bit range it saturates.
std::uint64_t comfortable_threshold(std::uint64_t size_bytes) {
  const double threshold = static_cast<double>(size_bytes) * kHeadroom;
  // Products at or above 2^64 would overflow the integer conversion, so they saturate.
  if (threshold >= kTwoToThe64) return UINT64_MAX;
  return static_cast<std::uint64_t>(threshold);
}

}  // namespace

std::string_view model_fit_name(ModelFit fit) {
  switch (fit) {
    case ModelFit::Comfortable: return "Comfortable";
    case ModelFit::Tight: return "Tight";
    case ModelFit::Exceeds: return "Exceeds";
  }
  return "Exceeds";
}

ModelFit model_fit(std::uint64_t size_bytes, std::uint64_t available_bytes) {
  // Example: a 4,000,000,000-byte model is Comfortable from 5,600,000,000 available bytes, Tight
  // at 4,500,000,000, and Exceeds at 3,900,000,000.
  if (available_bytes >= comfortable_threshold(size_bytes)) return ModelFit::Comfortable;
  if (available_bytes >= size_bytes) return ModelFit::Tight;
  return ModelFit::Exceeds;
}

}  // namespace zelqor::settings
