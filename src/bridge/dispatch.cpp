/*
 * Routes one bridge call to its registered handler and makes sure the caller hears back once.
 * ReplyOnce wraps the reply callback: the first send wins, and one destroyed without a send
 * answers with a failure. dispatch shares a single ReplyOnce between itself and the task, so
 * whichever of the handler's answer, an exception path, a failed spawn or the destructor comes
 * first gives the reply.
 */
#include "bridge/dispatch.hpp"

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>

#include "base/log.hpp"

namespace zelqor::bridge {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::bridge";

// Sends the first reply and drops any later one; a call that ends without a reply (its task was
// dropped) is answered from the destructor.
class ReplyOnce {
 public:
  ReplyOnce(std::string command, ReplyCallback callback)
      : command_(std::move(command)), callback_(std::move(callback)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() {
    // When the last owner goes with nothing sent, such as a spawned job dropped without running,
    // the caller still gets the failure reply.
    if (!sent_.load()) send(failed_reply());
  }

  void send(Reply reply) {
    // exchange lets only the first sender through, even across threads.
    if (sent_.exchange(true)) return;
    try {
      callback_(std::move(reply));
    } catch (const std::exception& error) {
      log::error(kLogTarget, "reply of command {} could not be delivered: {}", command_, error.what());
    }
  }

  [[nodiscard]] Reply failed_reply() const {
    return rejection_reply("command " + command_ + " failed unexpectedly");
  }
  [[nodiscard]] const std::string& command() const { return command_; }

 private:
  std::string command_;
  ReplyCallback callback_;
  std::atomic<bool> sent_{false};
};

constexpr std::size_t kLargeReplyBytes = 1024 * 1024;

void run_handler(const CommandEntry& entry, const CallArgs& args, ReplyOnce& reply,
                 const std::function<void()>& after_large_reply) {
  try {
    Reply answer = reply_of(entry.handler(args));
    // The size is taken before the reply is moved; the hook runs only after the reply has been
    // sent.
    const bool large = answer.json.size() >= kLargeReplyBytes;
    reply.send(std::move(answer));
    if (large && after_large_reply) after_large_reply();
  } catch (const std::exception& error) {
    log::error(kLogTarget, "command {} threw: {}", reply.command(), error.what());
    // If after_large_reply threw after the answer went out, this failure reply is dropped by
    // ReplyOnce.
    reply.send(reply.failed_reply());
  } catch (...) {
    log::error(kLogTarget, "command {} threw", reply.command());
    reply.send(reply.failed_reply());
  }
}

}  // namespace

bool Dispatcher::dispatch(const std::string& command, CallBody body, ReplyCallback reply) const {
  const CommandEntry* entry = registry_.find(command);
  if (entry == nullptr) {
    ReplyOnce(command, std::move(reply)).send(rejection_reply("Command " + command + " not found"));
    return false;
  }
  // Shared so the queued task and the spawn-failure path below use the same once-only reply.
  auto once = std::make_shared<ReplyOnce>(command, std::move(reply));
  if (entry->runs_on == RunsOn::CallingThread) {
    run_handler(*entry, CallArgs(command, body), *once, after_large_reply_);
    return true;
  }
  try {
    // The arguments are parsed here on the calling thread and carried into the task by value.
    spawn_task_([entry, once, args = CallArgs(command, body), after = after_large_reply_] {
      run_handler(*entry, args, *once, after);
    });
  } catch (const std::exception& error) {
    log::error(kLogTarget, "command {} could not start: {}", command, error.what());
    // A refused spawn is answered now; true is still returned, since the name was a command.
    once->send(once->failed_reply());
  }
  return true;
}

}  // namespace zelqor::bridge
