#pragma once

// A server clock that moves only when the test moves it, so that a test of a time-out need not
// depend on how a busy machine schedules its threads.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "bridge/loopback_server.hpp"

namespace zelqor::test_support {

class ManualClock final : public bridge::ServerClock {
 public:
  [[nodiscard]] TimePoint now() const override { return start_ + std::chrono::nanoseconds(offset_.load()); }
  void advance(std::chrono::nanoseconds by) { offset_ += by.count(); }
  [[nodiscard]] std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(offset_.load()); }

 private:
  const TimePoint start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_{0};
};

}  // namespace zelqor::test_support
