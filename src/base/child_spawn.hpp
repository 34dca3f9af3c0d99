#pragma once

// How we start a helper program (xdg-open) that may go on to start the user's browser, which
// outlives us: it must start as any program expects, not as our threads are set up. So no signal
// is blocked (we block SIGINT and SIGTERM everywhere for our own signal waiter), SIGPIPE, SIGINT
// and SIGTERM are at their defaults (we ignore SIGPIPE), and none of our descriptors (the
// workspace lock, sockets) are inherited: everything above standard error is closed.

#include <spawn.h>

namespace zelqor {

class ChildSpawnSetup {
 public:
  ChildSpawnSetup();
  ChildSpawnSetup(const ChildSpawnSetup&) = delete;
  ChildSpawnSetup& operator=(const ChildSpawnSetup&) = delete;
  ~ChildSpawnSetup();

  [[nodiscard]] const posix_spawn_file_actions_t* actions() const { return &actions_; }
  [[nodiscard]] const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace zelqor
