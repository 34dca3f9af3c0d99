#include "auth/browser_launcher.hpp"

#include <gtest/gtest.h>

#include <fstream>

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

TEST(BrowserLauncher, ALauncherStillRunningAfterTheBoundCountsAsStarted) {
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(launch_browser({"sleep", std::chrono::milliseconds(50)}, "3").ok());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

}  // namespace
}  // namespace zelqor::auth
