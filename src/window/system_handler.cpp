#include "window/system_handler.hpp"

#include <spawn.h>
#include <sys/types.h>

#include <cstring>

#include <glib.h>

#include "base/child_spawn.hpp"

extern char** environ;

namespace zelqor::window {

namespace {

constexpr const char* kOpener = "xdg-open";

void reap_opener(GPid pid, gint /*status*/, gpointer /*data*/) { g_spawn_close_pid(pid); }

}  // namespace

Result<void> open_in_system_handler_async(const std::string& address) {
  // The address starts with a scheme we chose, so it can never be read as an option.
  std::string program = kOpener;
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  const ChildSpawnSetup setup;
  pid_t pid = 0;
  const int status = posix_spawnp(&pid, kOpener, setup.actions(), setup.attributes(), argv, environ);
  if (status != 0) {
    return AppError::io(std::string("could not start ") + kOpener + ": " + std::strerror(status));
  }
  g_child_watch_add(pid, reap_opener, nullptr);
  return {};
}

}  // namespace zelqor::window
