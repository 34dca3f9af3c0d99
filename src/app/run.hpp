#pragma once

// The process from start to exit: logging, the application context, the set-up hook, the command
// table and the page server, which serves until SIGINT or SIGTERM.

#include <span>
#include <string>

#include "base/result.hpp"
#include "bridge/assets.hpp"

namespace zelqor::app {

struct RunOptions {
  int port = 0;  // 0: any free port
};

// [--serve] [--port N]. Every start serves the page for now, so --serve only documents intent.
Result<RunOptions, std::string> parse_run_options(std::span<const char* const> arguments);

// Returns the process's exit status.
int run(int argc, const char* const* argv, std::span<const bridge::EmbeddedAsset> page_assets);

}  // namespace zelqor::app
