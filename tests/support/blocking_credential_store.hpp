#pragma once

// A keychain entry that can keep one call waiting, as a locked keyring does while it asks the user
// to unlock it: the held call waits until the test releases it. The call is held either before
// the entry changes (the keyring asks first) or after (the entry has changed but the call has not
// returned yet). Without a hold, every call goes straight to the in-memory entry beneath.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/credential_store.hpp"
#include "support/bounded_wait.hpp"
#include "support/memory_credential_store.hpp"

namespace zelqor::test_support {

class BlockingCredentialStore final : public auth::CredentialStore {
 public:
  enum class Call { Write, Remove };
  enum class Held { BeforeTheChange, AfterTheChange };

  // Releases the held call when it goes out of scope, so that a failing test never leaves a
  // command waiting in the keychain.
  class Hold {
   public:
    explicit Hold(BlockingCredentialStore& store) : store_(&store) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    // True once the held call has come in and waits; false when it has not come within kStuckAfter.
    [[nodiscard]] bool reached() { return store_->wait_until_reached(); }
    void release() { store_->release(); }

   private:
    BlockingCredentialStore* store_;
  };

  explicit BlockingCredentialStore(std::shared_ptr<MemoryCredentialStore> entry) : entry_(std::move(entry)) {}

  // Holds the next call of this kind until the returned Hold is released.
  [[nodiscard]] Hold hold_next(Call call, Held when) {
    std::lock_guard lock(mutex_);
    hold_ = Pending{call, when};
    reached_ = false;
    released_ = false;
    return Hold(*this);
  }

  Result<std::optional<std::string>, std::string> read() override { return entry_->read(); }
  Status<std::string> write(std::string_view secret) override {
    return around(Call::Write, [&] { return entry_->write(secret); });
  }
  Status<std::string> remove() override {
    return around(Call::Remove, [&] { return entry_->remove(); });
  }

 private:
  struct Pending {
    Call call;
    Held when;
  };

  template <typename Change>
  Status<std::string> around(Call call, Change&& change) {
    const std::optional<Held> when = take_hold(call);
    if (when == Held::BeforeTheChange) wait_for_release();
    Status<std::string> result = change();
    if (when == Held::AfterTheChange) wait_for_release();
    return result;
  }

  std::optional<Held> take_hold(Call call) {
    std::lock_guard lock(mutex_);
    if (!hold_ || hold_->call != call) return std::nullopt;
    const Held when = hold_->when;
    hold_.reset();
    return when;
  }

  // A backstop beyond any test's own limits: a release that never comes ends the hold instead of
  // hanging the run.
  void wait_for_release() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 2 * kStuckAfter, [this] { return released_; });
  }

  bool wait_until_reached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kStuckAfter, [this] { return reached_; });
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  std::shared_ptr<MemoryCredentialStore> entry_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Pending> hold_;
  bool reached_ = false;
  bool released_ = false;
};

}  // namespace zelqor::test_support
