#include "window/system_handler.hpp"

#include <spawn.h>
#include <sys/types.h>

#include <cstring>

#include <glib.h>

extern char** environ;

namespace zelqor::window {

namespace {

constexpr const char* kOpener = "xdg-open";

void reap_opener(GPid pid, gint /*status*/, gpointer /*data*/) { g_spawn_close_pid(pid); }

// The opener may start a browser that outlives us: it must not inherit our descriptors (the
// workspace lock, sockets), so everything above standard error is closed in the child.
class ClosedDescriptors {
 public:
  ClosedDescriptors() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }
  ClosedDescriptors(const ClosedDescriptors&) = delete;
  ClosedDescriptors& operator=(const ClosedDescriptors&) = delete;
  ~ClosedDescriptors() { posix_spawn_file_actions_destroy(&actions_); }

  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<void> open_in_system_handler_async(const std::string& address) {
  // The address starts with a scheme we chose, so it can never be read as an option.
  std::string program = kOpener;
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  const ClosedDescriptors descriptors;
  pid_t pid = 0;
  const int status = posix_spawnp(&pid, kOpener, descriptors.get(), nullptr, argv, environ);
  if (status != 0) {
    return AppError::io(std::string("could not start ") + kOpener + ": " + std::strerror(status));
  }
  g_child_watch_add(pid, reap_opener, nullptr);
  return {};
}

}  // namespace zelqor::window
