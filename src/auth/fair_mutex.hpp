#pragma once

// A mutex that admits waiters in arrival order (a ticket lock). The sign-in state is held while
// the keychain is written or read; first-come order keeps a later caller from overtaking the
// commands that queued before it.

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
