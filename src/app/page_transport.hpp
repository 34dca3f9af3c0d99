#pragma once

// The page server transport: the page and its calls on 127.0.0.1 until SIGINT or SIGTERM, then
// the application's stop. The program serves this way without a display (or with --serve);
// tests run the application in a process of its own the same way, so that a signal ends it
// exactly as it ends the program.

#include <signal.h>

#include <string>

#include "app/app_context.hpp"
#include "base/result.hpp"
#include "bridge/assets.hpp"
#include "bridge/page_server.hpp"

namespace zelqor::app {

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts afterwards, so that
// only the waiter of serve_page_until_signalled takes them. Call before any thread starts.
Result<sigset_t, std::string> block_stop_signals();

// Binds the page server, prints its address (http://127.0.0.1:PORT/#token=…) on standard output
// and serves `app`'s commands until one of `stop_signals` arrives; then stops the application
// (AppContext::stop) before returning. The error is the message to print when the server cannot
// listen.
Result<void, std::string> serve_page_until_signalled(AppContext& app, bridge::AssetTable assets,
                                                     bridge::PageServerOptions options, const sigset_t& stop_signals);

}  // namespace zelqor::app
