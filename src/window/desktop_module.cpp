/*
 * Exports the module's one C entry point, returning a static table of open_display and
 * run_desktop.
 */
#include "window/desktop_module.hpp"

extern "C" __attribute__((visibility("default"))) const zelqor::window::DesktopEntry* zelqor_desktop_entry() {
  static constexpr zelqor::window::DesktopEntry kEntry{&zelqor::window::open_display,
                                                       &zelqor::window::run_desktop};
  return &kEntry;
}
