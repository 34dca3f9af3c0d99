#pragma once

// The desktop transport: the window "main" showing the page from its own scheme.

#include <functional>
#include <string>

#include "base/result.hpp"
#include "window/page_seams.hpp"

namespace zelqor::window {

// Runs once the window exists, on the main thread, before any command is served.
using SetupHook = std::function<Result<void, std::string>()>;

// Connects to the display; false when there is none (the caller then serves the page instead).
bool open_display();

// Opens the window, runs the set-up hook, then serves the page until the window is closed, by
// the user or by SIGINT or SIGTERM (which the main thread must not block). Needs open_display()
// to have succeeded. A failing hook ends it at once with the hook's text, before any command has
// run.
Result<void, std::string> run_desktop(PageSeams seams, const SetupHook& setup);

}  // namespace zelqor::window
