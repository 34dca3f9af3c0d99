/*
 * Tickets are handed out under an internal mutex. Each unlock serves the next ticket and wakes
 * every waiter, since only the holder of that ticket may go on.
 */
#include "base/fair_mutex.hpp"

namespace zelqor {

void FairMutex::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_changed_.wait(guard, [&] { return now_serving_ == ticket; });
}

void FairMutex::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++now_serving_;
  }
  turn_changed_.notify_all();
}

std::uint64_t FairMutex::queued() {
  std::lock_guard guard(mutex_);
  return next_ticket_ - now_serving_;
}

}  // namespace zelqor
