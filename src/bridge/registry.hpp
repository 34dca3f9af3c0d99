#pragma once

// The command registry: each command name maps to how it runs and its handler. The handler takes
// its arguments from CallArgs (in its table order) and returns a CommandOutcome. The registry
// knows no domain; the application's command table fills it.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call_args.hpp"
#include "bridge/reply.hpp"

namespace zelqor::bridge {

enum class RunsOn {
  CallingThread,  // at once, on the thread that delivered the call; must stay short
  Task,           // a task on the runtime; the call returns before the handler runs
};

using CommandHandler = std::function<CommandOutcome(const CallArgs&)>;

struct CommandEntry {
  RunsOn runs_on;
  CommandHandler handler;
};

class CommandRegistry {
 public:
  // Adds a command; a name added twice is a programmer error (throws std::logic_error).
  void add(std::string name, RunsOn runs_on, CommandHandler handler);
  // Exact, byte-for-byte lookup; nullptr for an unknown name.
  [[nodiscard]] const CommandEntry* find(std::string_view name) const;
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // Every registered name, in byte order: lets whole-table checks cover commands added later.
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandEntry, std::less<>> entries_;
};

}  // namespace zelqor::bridge
