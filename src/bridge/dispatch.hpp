#pragma once

// dispatch(): the one entry both transports use. It looks the name up, takes the arguments and
// runs the handler at once or as a task, and sends exactly one reply per call, also when the
// handler throws or the task cannot start.

#include <functional>
#include <string>

#include "bridge/call_args.hpp"
#include "bridge/registry.hpp"
#include "bridge/reply.hpp"

namespace zelqor::bridge {

using ReplyCallback = std::function<void(Reply)>;
// Runs a job on the task runtime. May throw when the runtime cannot take it.
using TaskSpawner = std::function<void(std::function<void()>)>;

class Dispatcher {
 public:
  // `after_large_reply`, when given, is called once a reply of a megabyte or more has been sent
  // (a run's pages or findings), which leaves that much working memory behind.
  Dispatcher(const CommandRegistry& registry, TaskSpawner spawn_task, std::function<void()> after_large_reply = {})
      : registry_(registry), spawn_task_(std::move(spawn_task)), after_large_reply_(std::move(after_large_reply)) {}

  // Returns true when the name is a command (its reply follows now or later) and false when it
  // is not; an unknown name is answered with "Command {} not found" before returning.
  bool dispatch(const std::string& command, CallBody body, ReplyCallback reply) const;

 private:
  const CommandRegistry& registry_;
  TaskSpawner spawn_task_;
  std::function<void()> after_large_reply_;
};

}  // namespace zelqor::bridge
