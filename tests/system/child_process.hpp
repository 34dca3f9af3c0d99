#pragma once

// A program started by a test in a process of its own, with its standard output and error read
// through pipes: the test can wait for a line (with a time limit), kill it with any signal and
// collect its exit. The destructor kills a child that is still running, so none outlives a test.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace zelqor::system_tests {

class ChildProcess {
 public:
  // Starts `program` with `arguments`; `environment` entries ("NAME=value") replace or add to the
  // test's own environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string current = *entry;
      bool replaced = false;
      for (const std::string& given : environment) {
        if (current.substr(0, current.find('=') + 1) == given.substr(0, given.find('=') + 1)) replaced = true;
      }
      if (!replaced) env_text.push_back(current);
    }
    env_text.insert(env_text.end(), environment.begin(), environment.end());
    std::vector<char*> argv;
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& text : env_text) envp.push_back(text.data());
    envp.push_back(nullptr);

    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      wait_exit(std::chrono::seconds(10));
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
  }

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] bool running() const { return pid_ > 0 && !status_; }

  // The first line of standard output that starts with `prefix`, reading until `limit`.
  std::optional<std::string> line_starting_with(const std::string& prefix, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      for (std::size_t end; (end = out_.find('\n')) != std::string::npos;) {
        std::string line = out_.substr(0, end);
        out_.erase(0, end + 1);
        if (line.starts_with(prefix)) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(out_fd_, out_, left)) return std::nullopt;
    }
  }

  void kill(int signal) {
    if (running()) ::kill(pid_, signal);
  }

  // The wait status once the child has ended within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = status;
        break;
      }
      if (done < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
      drain();
      ::usleep(2000);
    }
    return status_;
  }

  // Everything the child wrote to standard error so far (after it has ended: all of it).
  std::string error_text() {
    drain();
    return err_;
  }

 private:
  // Appends what `fd` has within `limit`; false at its end or when nothing came in time.
  static bool read_some(int fd, std::string& into, std::chrono::milliseconds limit) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // Reads whatever both pipes hold now, so that a chatty child never blocks on a full pipe.
  void drain() {
    while (read_some(out_fd_, out_, std::chrono::milliseconds(0))) {
    }
    while (read_some(err_fd_, err_, std::chrono::milliseconds(0))) {
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
};

}  // namespace zelqor::system_tests
