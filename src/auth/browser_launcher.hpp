#pragma once

// Opens the sign-in page in the user's default browser: `xdg-open` with the URL as its one
// argument, started with posix_spawnp (an argument vector, never a shell) and waited for within a
// bound. A launcher that is still running when the bound passes counts as started (some hand the
// page to a browser and wait for it to close); it is reaped when it ends.

#include <chrono>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace zelqor::auth {

// Opens `url`; the error is the launcher's text.
using BrowserOpener = std::function<Status<std::string>(const std::string& url)>;

struct BrowserLaunch {
  std::string program = "xdg-open";  // looked up on PATH
  std::chrono::milliseconds wait_bound{std::chrono::seconds(10)};
};

Status<std::string> launch_browser(const BrowserLaunch& launch, const std::string& url);

BrowserOpener system_browser_opener();

}  // namespace zelqor::auth
