#pragma once

// Where the view may go. It stays on the page's own origin; a link that asks for a new window
// (target "_blank") to a web, mail or telephone address opens in the system's handler instead;
// everything else is refused.

#include <string_view>

namespace zelqor::window {

enum class NavigationVerdict { Allow, OpenExternally, Refuse };

struct NavigationRequest {
  std::string_view address;
  bool new_window = false;   // the view was asked to open a new window for it
  bool link_click = false;   // started by a click on a link
  std::string_view target;   // the link's target frame name
};

NavigationVerdict judge_navigation(const NavigationRequest& request);

// True for http, https, mailto and tel addresses (scheme compared without case).
bool opens_in_system_handler(std::string_view address);

}  // namespace zelqor::window
