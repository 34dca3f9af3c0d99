/*
 * Prepares one set of spawn file actions and attributes, to be passed to posix_spawn through the
 * accessors; they are destroyed in reverse order of their init.
 */
#include "base/child_spawn.hpp"

#include <csignal>

namespace zelqor {

ChildSpawnSetup::ChildSpawnSetup() {
  posix_spawn_file_actions_init(&actions_);
  // Closes every descriptor numbered 3 and up in the child, which keeps standard input, output and
  // error.
  posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  posix_spawnattr_init(&attributes_);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes_, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes_, &defaults);
  // Without these flags the empty mask and the default set above would not be applied to the
  // child.
  posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

ChildSpawnSetup::~ChildSpawnSetup() {
  posix_spawnattr_destroy(&attributes_);
  posix_spawn_file_actions_destroy(&actions_);
}

}  // namespace zelqor
