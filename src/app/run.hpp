#pragma once

// The process from start to exit: logging, the application context, the set-up hook, the command
// table and a transport: the desktop window when there is a display, else (or with --serve) the
// page server. Either serves until it is closed or SIGINT or SIGTERM arrives.

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "bridge/assets.hpp"

namespace zelqor::app {

struct RunOptions {
  bool serve = false;  // the page server even when a display is available
  int port = 0;        // 0: any free port
  bool help = false;   // print the usage and exit
};

inline constexpr std::string_view kUsage =
    "usage: zelqor [--serve] [--port N]\n"
    "  --serve    serve the page on 127.0.0.1 and print its address, instead of opening the window\n"
    "  --port N   the port to serve on (default: any free port)\n"
    "  --help     print this text and exit\n";

// [--serve] [--port N] | --help.
Result<RunOptions, std::string> parse_run_options(std::span<const char* const> arguments);

// Returns the process's exit status.
int run(int argc, const char* const* argv, std::span<const bridge::EmbeddedAsset> page_assets);

}  // namespace zelqor::app
