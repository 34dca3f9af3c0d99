/*
 * Checks route_request, which maps a method and a path of the app's scheme to one of three routes:
 * an AssetRoute with the percent-decoded file path, a CommandRoute with the decoded command name,
 * or a RejectedRoute carrying an HTTP status.
 */
#include "window/scheme_route.hpp"

#include <gtest/gtest.h>

namespace zelqor::window {
namespace {

// The root and the empty path both give /index.html; "%20" decodes to a space.
TEST(SchemeRouteTest, PageFilesAreServedByPath) {
  const struct {
    std::string_view path;
    std::string_view asset;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-ghEVl-VB.js", "/assets/index-ghEVl-VB.js"},
      {"/assets/app%20icon.png", "/assets/app icon.png"},
  };
  for (const auto& c : cases) {
    const auto route = route_request("GET", c.path);
    ASSERT_TRUE(std::holds_alternative<AssetRoute>(route)) << c.path;
    EXPECT_EQ(std::get<AssetRoute>(route).path, c.asset);
  }
}

// Everything after /ipc/ is decoded whole, slashes included, and case is kept: routing does no
// admission, so "Get_run" still reaches the command route.
TEST(SchemeRouteTest, CommandCallsArePostsUnderIpc) {
  const struct {
    std::string_view path;
    std::string_view command;
  } cases[] = {
      {"/ipc/get_run", "get_run"},
      {"/ipc/Get_run", "Get_run"},
      {"/ipc/plugin%3Ashell%7Cspawn", "plugin:shell|spawn"},
      {"/ipc/a/b", "a/b"},
  };
  for (const auto& c : cases) {
    const auto route = route_request("POST", c.path);
    ASSERT_TRUE(std::holds_alternative<CommandRoute>(route)) << c.path;
    EXPECT_EQ(std::get<CommandRoute>(route).command, c.command);
  }
}

// A wrong method for the path gives 405; an empty command, a broken or non-hex escape, or an
// escape that decodes to a NUL gives 400, and a broken escape fails asset paths too.
TEST(SchemeRouteTest, EverythingElseIsTurnedAway) {
  const struct {
    std::string_view method;
    std::string_view path;
    unsigned status;
  } cases[] = {
      {"GET", "/ipc/get_run", 405},
      {"PUT", "/ipc/get_run", 405},
      {"OPTIONS", "/ipc/get_run", 405},
      {"POST", "/index.html", 405},
      {"DELETE", "/", 405},
      {"", "/", 405},
      {"POST", "/ipc/", 400},
      {"POST", "/ipc/get_run%", 400},
      {"POST", "/ipc/get_run%4", 400},
      {"POST", "/ipc/get%zzrun", 400},
      {"POST", "/ipc/get_run%00", 400},
      {"GET", "/index.html%", 400},
  };
  for (const auto& c : cases) {
    const auto route = route_request(c.method, c.path);
    ASSERT_TRUE(std::holds_alternative<RejectedRoute>(route)) << c.method << " " << c.path;
    EXPECT_EQ(std::get<RejectedRoute>(route).status, c.status) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace zelqor::window
