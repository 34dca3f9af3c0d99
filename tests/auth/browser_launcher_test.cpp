#include "auth/browser_launcher.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace zelqor::auth {
namespace {

TEST(BrowserLauncher, ReportsHowTheLauncherEnded) {
  EXPECT_TRUE(launch_browser({"true"}, "https://id.zelqor.test/oauth2/authorize?a=1").ok());
  EXPECT_EQ(launch_browser({"false"}, "https://x.test/").error(), "false exited with status 1");
  EXPECT_EQ(launch_browser({"zelqor-no-such-launcher"}, "https://x.test/").error(),
            "zelqor-no-such-launcher: No such file or directory (os error 2)");
}

TEST(BrowserLauncher, TheUrlIsOneArgumentAndNoShellSeesIt) {
  const test_support::TempDir dir("zelqor-launcher");
  const auto script = dir.path() / "record";
  const auto record = dir.path() / "args";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string url = "https://x.test/a?b=1&c=$(touch pwned);d 'e'";
  ASSERT_TRUE(launch_browser({script.string()}, url).ok());
  std::ifstream in(record);
  const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args, "1|" + url + "|");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

// What `program` with its one argument wrote to standard output, launched as the sign-in launches
// the browser, from a thread set up as the application's start sets them: SIGINT and SIGTERM
// blocked (one thread takes them with sigwait), SIGPIPE ignored.
std::string launched_output(const test_support::TempDir& dir, const std::string& program, const std::string& argument) {
  const auto output = dir.path() / (program + ".out");
  const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) return "<no output file>";
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigset_t previous_mask;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous_mask);
  const auto previous_pipe = std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  const int saved_stdout = ::dup(STDOUT_FILENO);
  ::dup2(file, STDOUT_FILENO);
  const auto launched = launch_browser({program}, argument);
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::close(saved_stdout);
  ::close(file);
  std::signal(SIGPIPE, previous_pipe);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  if (!launched.ok()) return "<" + launched.error() + ">";
  std::ifstream in(output);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint64_t status_mask(const std::string& status, std::string_view name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(name)) return std::stoull(line.substr(name.size()), nullptr, 16);
  }
  ADD_FAILURE() << "no " << name << " in " << status;
  return 0;
}

// The launcher may start the user's browser, which outlives us: it must start with the signals a
// program expects (a browser that inherited the blocked stop signals would ignore Ctrl-C and
// SIGTERM) and without our descriptors.
TEST(BrowserLauncher, TheLauncherStartsWithPlainSignalsAndNoneOfOurDescriptors) {
  const test_support::TempDir dir("zelqor-launcher-inherit");
  const std::string status = launched_output(dir, "cat", "/proc/self/status");
  const auto bit = [](int signal) { return std::uint64_t{1} << (signal - 1); };
  EXPECT_EQ(status_mask(status, "SigBlk:") & (bit(SIGINT) | bit(SIGTERM)), 0u);
  EXPECT_EQ(status_mask(status, "SigIgn:") & bit(SIGPIPE), 0u);

  const int opened = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(opened, 0);
  const int ours = ::fcntl(opened, F_DUPFD, 200);
  ::close(opened);
  ASSERT_GE(ours, 200);
  const std::string descriptors = "\n" + launched_output(dir, "ls", "/proc/self/fd");
  ::close(ours);
  EXPECT_NE(descriptors.find("\n1\n"), std::string::npos) << descriptors;  // standard output stays
  EXPECT_EQ(descriptors.find("\n" + std::to_string(ours) + "\n"), std::string::npos) << descriptors;
}

TEST(BrowserLauncher, ALauncherStillRunningAfterTheBoundCountsAsStarted) {
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(launch_browser({"sleep", std::chrono::milliseconds(50)}, "3").ok());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

}  // namespace
}  // namespace zelqor::auth
