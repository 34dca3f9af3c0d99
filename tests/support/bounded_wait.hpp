#pragma once

// Waits with a time limit, so that a stuck component fails its test instead of hanging the run.

#include <chrono>
#include <future>
#include <latch>
#include <thread>

namespace zelqor::test_support {

// Generous: a busy two-core machine running the sanitized build can be many times slower than a
// quiet one, and only a stuck component should fail here.
inline constexpr std::chrono::seconds kStuckAfter{30};

// True once the latch has opened; false when `limit` passed first.
inline bool opens_within(std::latch& latch, std::chrono::milliseconds limit = kStuckAfter) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!latch.try_wait()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// True once `condition` holds, checked every 2 ms; false when `limit` passed first.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds limit = kStuckAfter) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

template <typename T>
bool ready_within(const std::future<T>& future, std::chrono::milliseconds limit = kStuckAfter) {
  return future.wait_for(limit) == std::future_status::ready;
}

}  // namespace zelqor::test_support
