#include "settings/model_fit.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace zelqor::settings {
namespace {

struct FitCase {
  std::uint64_t size;
  std::uint64_t available;
  ModelFit fit;
};

TEST(ModelFit, ComparesWithTheSizeAndItsHeadroom) {
  const std::vector<FitCase> cases = {
      {1'000'000'000, 1'400'000'000, ModelFit::Comfortable},  // exactly size × 1.4
      {1'000'000'000, 1'399'999'999, ModelFit::Tight},
      {1'000'000'000, 1'000'000'000, ModelFit::Tight},  // exactly the size
      {1'000'000'000, 999'999'999, ModelFit::Exceeds},  // a byte short
      {3, 4, ModelFit::Comfortable},  // 3 × 1.4 is 4.199… in double precision, truncated to 4
      {0, 0, ModelFit::Comfortable},
      {5, 0, ModelFit::Exceeds},
      // Sizes whose headroom passes the 64-bit range saturate: only all memory is comfortable.
      {UINT64_MAX, UINT64_MAX, ModelFit::Comfortable},
      {14'000'000'000'000'000'000u, UINT64_MAX, ModelFit::Comfortable},
      {14'000'000'000'000'000'000u, UINT64_MAX - 1, ModelFit::Tight},
      // Just below the saturation point the threshold is an ordinary number.
      {1ULL << 63, UINT64_MAX - 1, ModelFit::Comfortable},
      // A negative size column read as unsigned is larger than any memory.
      {static_cast<std::uint64_t>(std::int64_t{-1}), 64ULL << 30, ModelFit::Exceeds},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model_fit_name(model_fit(c.size, c.available)), model_fit_name(c.fit))
        << c.size << " in " << c.available;
  }
}

TEST(ModelFit, NamesAreTheVariantNames) {
  EXPECT_EQ(model_fit_name(ModelFit::Comfortable), "Comfortable");
  EXPECT_EQ(model_fit_name(ModelFit::Tight), "Tight");
  EXPECT_EQ(model_fit_name(ModelFit::Exceeds), "Exceeds");
}

}  // namespace
}  // namespace zelqor::settings
