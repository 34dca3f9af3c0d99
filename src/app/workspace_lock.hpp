#pragma once

// One process per workspace: an exclusive lock on a file in the data directory, held for the
// life of the process. A second process that starts on the same workspace must not run the
// start-up recovery, which would mark the first one's live runs as failed.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/os_error.hpp"
#include "base/result.hpp"

namespace zelqor::app {

inline constexpr std::string_view kLockFileName = "zelqor.lock";

class WorkspaceLock {
 public:
  // Takes the lock without waiting; fails with a message naming the directory when another
  // process holds it, or with the file system's message.
  static Result<WorkspaceLock, std::string> acquire(const std::filesystem::path& data_dir);

  WorkspaceLock(WorkspaceLock&& other) noexcept;
  WorkspaceLock& operator=(WorkspaceLock&&) = delete;
  WorkspaceLock(const WorkspaceLock&) = delete;
  WorkspaceLock& operator=(const WorkspaceLock&) = delete;
  ~WorkspaceLock();

 private:
  explicit WorkspaceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

using zelqor::os_error_text;

}  // namespace zelqor::app
