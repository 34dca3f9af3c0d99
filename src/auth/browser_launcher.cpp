/*
 * Starts the launcher with posix_spawnp and then waits up to wait_bound for it to end. It waits
 * through a pidfd polled for readability when the kernel provides one, and otherwise polls waitpid
 * every 20 ms. A launcher that has ended is judged by its wait status, and only exit status 0
 * counts as success. One that is still running at the bound counts as started and is handed to a
 * detached thread that reaps it.
 */
#include "auth/browser_launcher.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "auth/unique_fd.hpp"
#include "base/child_spawn.hpp"
#include "base/os_error.hpp"

extern char** environ;

namespace zelqor::auth {
namespace {

// Turns a wait status into text: the exit code, the ending signal, or neither.
std::string exit_text(const std::string& program, int status) {
  if (WIFEXITED(status)) return program + " exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return program + " was ended by signal " + std::to_string(WTERMSIG(status));
  return program + " ended abnormally";
}

// The child outlived the bound: someone must still collect it when it ends.
void reap_later(pid_t child) {
  std::thread([child] {
    int status = 0;
    // Only an interrupted wait is retried; any other failure ends the thread.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

Status<std::string> launch_browser(const BrowserLaunch& launch, const std::string& url) {
  // argv[0] is the program name and the URL is one whole argument, never split by a shell; the
  // const_casts fit the char* const* that posix_spawnp takes.
  std::vector<char*> argv{const_cast<char*>(launch.program.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t child = 0;
  const ChildSpawnSetup setup;
  const int spawned =
      ::posix_spawnp(&child, launch.program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (spawned != 0) return fail(launch.program + ": " + os_error_text(spawned));

  // A pidfd becomes readable when the child ends; without one, look every few milliseconds.
  const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  bool ended = false;
  if (pidfd.valid()) {
    pollfd watch{pidfd.get(), POLLIN, 0};
    int ready = 0;
    do {
      // The poll time-out is in milliseconds; each retry after EINTR waits the full bound again.
      ready = ::poll(&watch, 1, static_cast<int>(launch.wait_bound.count()));
    } while (ready < 0 && errno == EINTR);
    // True when the pidfd is readable and also when poll failed; either way the blocking waitpid
    // below settles the outcome.
    ended = ready != 0;
  } else {
    const auto deadline = std::chrono::steady_clock::now() + launch.wait_bound;
    int status = 0;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) {
        // On this path waitpid has already collected the child, so it returns here without the
        // later wait.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
        return fail(exit_text(launch.program, status));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The bound passed with the child still running: either poll returned 0 or the polling loop
  // reached its deadline.
  if (!ended) {
    reap_later(child);
    return {};
  }
  int status = 0;
  // Collects the ended child, retrying after EINTR; any other failure is reported with the program
  // name.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail(launch.program + ": " + os_error_text(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return fail(exit_text(launch.program, status));
}

BrowserOpener system_browser_opener() {
  // A default BrowserLaunch: xdg-open, with a 10-second bound.
  return [](const std::string& url) { return launch_browser(BrowserLaunch{}, url); };
}

}  // namespace zelqor::auth
