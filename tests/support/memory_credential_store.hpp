/*
 * The three store operations each take the one mutex, count the call and only then check their
 * injected failure, so a failed call is still counted and a failing write or removal leaves the
 * held secret unchanged. The other methods let tests seed and inspect the secret and set or clear
 * failures, and they neither count nor fail.
 */
#pragma once

// The in-memory keychain entry of tests: holds one secret, counts the calls, and fails a kind of
// call with a given text on request.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/credential_store.hpp"

namespace zelqor::test_support {

class MemoryCredentialStore final : public auth::CredentialStore {
 public:
  Result<std::optional<std::string>, std::string> read() override {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (read_failure_) return fail(*read_failure_);
    // The secret as held: nullopt when none was set or written, or after a successful remove().
    return secret_;
  }
  Status<std::string> write(std::string_view secret) override {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (write_failure_) return fail(*write_failure_);
    // Copied into owned storage, because the caller's view need not outlive the call.
    secret_ = std::string(secret);
    return {};
  }
  Status<std::string> remove() override {
    std::lock_guard lock(mutex_);
    ++removals_;
    if (remove_failure_) return fail(*remove_failure_);
    secret_.reset();
    return {};
  }

  std::optional<std::string> secret() const {
    std::lock_guard lock(mutex_);
    return secret_;
  }
  void set_secret(std::optional<std::string> secret) {
    std::lock_guard lock(mutex_);
    secret_ = std::move(secret);
  }
  // nullopt: the kind of call succeeds again.
  void fail_reads(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    read_failure_ = std::move(text);
  }
  void fail_writes(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    write_failure_ = std::move(text);
  }
  void fail_removals(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    remove_failure_ = std::move(text);
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> secret_;
  // A set text is returned on every call of that kind until it is cleared.
  std::optional<std::string> read_failure_, write_failure_, remove_failure_;
  int reads_ = 0, writes_ = 0, removals_ = 0;
};

}  // namespace zelqor::test_support
