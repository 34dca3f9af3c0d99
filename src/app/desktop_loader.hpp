#pragma once

// Opens the window module (zelqor-window.so in the executable's folder) when a window is about to
// open. Until then, and in every start that serves the page instead, GTK and WebKit stay out of
// the process.

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "window/desktop_module.hpp"

namespace zelqor::app {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY set and not empty): only
// then is it worth loading the window layer to try it.
bool display_named(const char* x11_display, const char* wayland_display);

// The module's entry table, or why the module could not be opened. The module stays loaded for
// the rest of the process: the toolkit cannot be unloaded.
Result<const window::DesktopEntry*, std::string> load_desktop(const std::filesystem::path& module_dir);

}  // namespace zelqor::app
