#pragma once

// The process from start to exit: logging, the application context, the set-up hook, the command
// table and a transport: the desktop window when there is a display, else (or with --serve) the
// page server. Either serves until it is closed or SIGINT or SIGTERM arrives.

#include <span>
#include <string>

#include "base/result.hpp"
#include "bridge/assets.hpp"

namespace zelqor::app {

struct RunOptions {
  bool serve = false;  // the page server even when a display is available
  int port = 0;        // 0: any free port
};

// [--serve] [--port N].
Result<RunOptions, std::string> parse_run_options(std::span<const char* const> arguments);

// Returns the process's exit status.
int run(int argc, const char* const* argv, std::span<const bridge::EmbeddedAsset> page_assets);

}  // namespace zelqor::app
