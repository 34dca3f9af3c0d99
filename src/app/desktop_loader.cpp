/*
 * Checks whether a display is worth trying and opens the window module with dlopen, returning its
 * entry table. There is no dlclose and the module is loaded with RTLD_NODELETE, so the returned
 * pointer stays valid for the life of the process.
 */
#include "app/desktop_loader.hpp"

#include <dlfcn.h>

namespace zelqor::app {

bool display_named(const char* x11_display, const char* wayland_display) {
  // An empty variable counts as unset, so DISPLAY="" with WAYLAND_DISPLAY unset gives false.
  const auto named = [](const char* value) { return value != nullptr && *value != '\0'; };
  return named(x11_display) || named(wayland_display);
}

Result<const window::DesktopEntry*, std::string> load_desktop(const std::filesystem::path& module_dir) {
  const std::filesystem::path path = module_dir / window::kDesktopModuleFile;
  // RTLD_NOW resolves every symbol now, so a module with unmet dependencies fails here with
  // dlerror's text rather than later while running; RTLD_LOCAL keeps its symbols out of the global
  // namespace.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    return fail("cannot load the window module " + path.string() + ": " + (reason != nullptr ? reason : "unknown"));
  }
  using EntryFunction = const window::DesktopEntry* (*)();
  auto* entry = reinterpret_cast<EntryFunction>(::dlsym(module, window::kDesktopEntrySymbol));
  // A module whose entry returns null is rejected the same way as one lacking the symbol; the
  // entry function is then called a second time for the value returned.
  if (entry == nullptr || entry() == nullptr) {
    return fail("the window module " + path.string() + " has no entry " + window::kDesktopEntrySymbol);
  }
  return entry();
}

}  // namespace zelqor::app
