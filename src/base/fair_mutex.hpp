#pragma once

// A mutex that admits waiters in arrival order (a ticket lock). A holder that releases and at once
// asks again queues behind everyone who asked meanwhile, so a long piece of work done in short
// turns never keeps a waiter out for more than a turn; and a command never overtakes one that
// queued before it (a sign-out queued behind a sign-in's keychain save runs after it, and wins).

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zelqor {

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

}  // namespace zelqor
