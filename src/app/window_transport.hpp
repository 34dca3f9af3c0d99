#pragma once

// The desktop transport: the page in the window "main". The window comes first, then the set-up
// hook, then the commands; SIGINT or SIGTERM close the window like the user would.

#include <signal.h>

#include <string>

#include "app/setup.hpp"
#include "base/result.hpp"
#include "window/desktop_module.hpp"

namespace zelqor::app {

// Serves until the window closes. Fails with the whole message to print ("Failed to setup app:
// …") when the set-up hook fails. `stop_signals` (SIGINT, SIGTERM), blocked so far for the page
// server's waiter, are unblocked: the window takes them on its loop.
// `desktop` is the loaded window module, its display already open.
Result<void, std::string> serve_in_window(const window::DesktopEntry& desktop, SetupInputs inputs,
                                          const sigset_t& stop_signals);

}  // namespace zelqor::app
