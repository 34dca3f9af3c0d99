/*
 * Checks addresses against the page's origin and builds the fixed options of the main window.
 */
#include "window/window_options.hpp"

namespace zelqor::window {

bool is_own_page_address(std::string_view address) {
  // "zelqor://localhost.example/" shares the prefix but not the origin.
  return address.starts_with(kPageOrigin) &&
         (address.size() == kPageOrigin.size() || address[kPageOrigin.size()] == '/');
}

WindowOptions main_window_options() {
  WindowOptions options;
  options.label = std::string(kMainWindowLabel);
  options.title = "zelqor";
  options.width = 1280;
  options.height = 820;
  options.min_width = 360;
  options.min_height = 640;
  options.resizable = true;
  options.decorated = true;
#ifdef NDEBUG
  options.devtools = false;
#else
  options.devtools = true;
#endif
  return options;
}

}  // namespace zelqor::window
