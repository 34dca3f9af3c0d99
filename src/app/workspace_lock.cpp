/*
 * Takes a non-blocking exclusive flock on zelqor.lock in the data directory and keeps its
 * descriptor in a move-only WorkspaceLock. The lock therefore lasts as long as the object that
 * finally owns the descriptor; a moved-from object holds -1 and closes nothing.
 */
#include "app/workspace_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zelqor::app {

Result<WorkspaceLock, std::string> WorkspaceLock::acquire(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = data_dir / kLockFileName;
  // O_NOFOLLOW refuses a symbolic link at the lock path, O_CLOEXEC keeps the descriptor out of
  // executed programs, and a missing file is created with mode 0600.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(os_error_text(errno) + ": " + path.string());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved first because close may overwrite it before the message is built.
    const int error_number = errno;
    ::close(fd);
    // Only EWOULDBLOCK, another holder of the lock, gets the message naming the workspace; any
    // other error reports the OS text and the file path.
    if (error_number == EWOULDBLOCK) {
      return fail("another Zelqor process is already using the workspace in " + data_dir.string());
    }
    return fail(os_error_text(error_number) + ": " + path.string());
  }
  return WorkspaceLock(fd);
}

WorkspaceLock::WorkspaceLock(WorkspaceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WorkspaceLock::~WorkspaceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace zelqor::app
