#pragma once

// The application's one window and the address its page is served from.

#include <string>
#include <string_view>

namespace zelqor::window {

inline constexpr std::string_view kMainWindowLabel = "main";

// The page lives on a scheme of its own, so nothing it does can reach the network or the disk
// except through the commands.
inline constexpr std::string_view kPageScheme = "zelqor";
inline constexpr std::string_view kPageOrigin = "zelqor://localhost";
inline constexpr std::string_view kStartAddress = "zelqor://localhost/";

// True for addresses on the page's own origin ("zelqor://localhost" or below it). WebKit hands
// us serialised addresses, scheme and host already in lower case.
bool is_own_page_address(std::string_view address);

struct WindowOptions {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
  bool devtools = false;
};

// The window "main": 1280 x 820, no narrower than 360 nor lower than 640, placed by the system;
// the inspector is there only in debug builds.
WindowOptions main_window_options();

}  // namespace zelqor::window
