#pragma once

// A mutex that admits waiters in arrival order (a ticket lock). The sign-in state and the keychain
// turn use it: first-come order keeps a later caller from overtaking the commands that queued
// before it (a sign-out queued behind a completion's save runs after it, and wins).

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zelqor::auth {

class FairMutex {
 public:
  void lock();
  void unlock();
  // The holder and the waiters: how many have taken a ticket and not yet unlocked.
  [[nodiscard]] std::uint64_t queued();

 private:
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t now_serving_ = 0;
};

}  // namespace zelqor::auth
