/*
 * Tests the resource governor. compute_governor_state maps an optional processor count and
 * optional available memory in bytes to an inference thread count and a crawl concurrency.
 * parse_mem_available reads the available figure from meminfo-style text and converts kB to bytes.
 * get_governor_state runs the same computation on the current machine.
 */
#include "settings/governor.hpp"

#include <gtest/gtest.h>

#include "settings/commands.hpp"

namespace zelqor::settings {
namespace {

// 8 GiB, far above the memory threshold, so only the processor count varies in the thread cases.
constexpr std::uint64_t kPlenty = 8ull << 30;

TEST(Governor, InferenceThreadsLeaveTwoProcessorsButNeverDropBelowTwo) {
  struct Case {
    std::optional<std::uint32_t> processors;
    std::uint32_t threads;
  };
  // Threads are processors minus two with a floor of two, for example 8 gives 6 and 5 gives 3. An
  // unknown count is treated like the floor.
  const Case cases[] = {{std::nullopt, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {8, 6}, {12, 10}, {16, 14}};
  for (const Case& c : cases) {
    EXPECT_EQ(compute_governor_state({c.processors, kPlenty}).inference_threads, c.threads)
        << c.processors.value_or(0);
  }
}

TEST(Governor, CrawlConcurrencyDropsBelowTwoGibibytes) {
  struct Case {
    std::optional<std::uint64_t> available;
    std::uint32_t concurrency;
  };
  // The threshold is 2^31 bytes: one byte below it gives 2 and exactly 2^31 gives 4. Zero or
  // unknown memory gives 2.
  const Case cases[] = {{2'147'483'647, 2}, {2'147'483'648, 4}, {0, 2}, {std::nullopt, 2}, {kPlenty, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(compute_governor_state({8, c.available}).crawl_concurrency, c.concurrency) << c.available.value_or(0);
  }
}

TEST(Governor, ReplyIsPoliteAtFullSpeedWithKeysInDeclaredOrder) {
  const nlohmann::ordered_json json = compute_governor_state({16, 2'147'483'647});
  // 16 processors give 14 threads. The enums are written by name, and ordered_json keeps the
  // struct's key order.
  EXPECT_EQ(json.dump(), R"({"mode":"Polite","status":"FullSpeed","inference_threads":14,"crawl_concurrency":2})");
}

TEST(Governor, ReadsMemAvailableFromMeminfo) {
  // 2097152 kB × 1024 is 2147483648 bytes, so the result is in bytes.
  EXPECT_EQ(parse_mem_available("MemTotal:       16318540 kB\nMemFree:  1 kB\nMemAvailable:    2097152 kB\n"),
            std::optional<std::uint64_t>(2'147'483'648));
  EXPECT_EQ(parse_mem_available("MemTotal: 1 kB\n"), std::nullopt);
  EXPECT_EQ(parse_mem_available("MemAvailable: lots\n"), std::nullopt);
  // A number that does not fit 64 bits gives no reading, the same as a missing line or a
  // non-numeric value.
  EXPECT_EQ(parse_mem_available("MemAvailable: 99999999999999999999 kB\n"), std::nullopt);
}

TEST(Governor, TheCommandReadsThisMachine) {
  const auto state = get_governor_state();
  ASSERT_TRUE(state.ok());
  EXPECT_GE(state->inference_threads, 2u);
  // The real machine's memory is unknown, so either concurrency is accepted.
  EXPECT_TRUE(state->crawl_concurrency == 2 || state->crawl_concurrency == 4);
  EXPECT_EQ(state->mode, GovernorMode::Polite);
  EXPECT_EQ(state->status, GovernorStatus::FullSpeed);
}

}  // namespace
}  // namespace zelqor::settings
