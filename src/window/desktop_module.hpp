#pragma once

// The window layer as the program reaches it: a shared module (zelqor-window.so beside the
// executable) that the program opens only when a window is about to open, so that a start without
// a window never loads GTK or WebKit. The module exports one C function that hands out this table.
// Program and module are built together by the same compiler, so the table may carry C++ types.

#include <string>

#include "base/result.hpp"
#include "window/desktop.hpp"
#include "window/page_seams.hpp"

namespace zelqor::window {

struct DesktopEntry {
  bool (*open_display)();
  Result<void, std::string> (*run_desktop)(PageSeams seams, const SetupHook& setup);
};

inline constexpr const char* kDesktopModuleFile = "zelqor-window.so";
inline constexpr const char* kDesktopEntrySymbol = "zelqor_desktop_entry";

}  // namespace zelqor::window

extern "C" const zelqor::window::DesktopEntry* zelqor_desktop_entry();
