/*
 * Decides what a web view may do with each navigation it asks for. judge_navigation chooses a
 * verdict and calls opens_in_system_handler only for new-window requests.
 */
#include "window/navigation_policy.hpp"

#include <array>

#include "base/ascii_case.hpp"
#include "window/window_options.hpp"

namespace zelqor::window {

namespace {

constexpr std::array<std::string_view, 4> kExternalSchemes = {"http", "https", "mailto", "tel"};

}  // namespace

// The scheme is everything before the first colon, so "Tel:123" yields "Tel", which matches "tel".
// An address with no colon is never handed to the system.
bool opens_in_system_handler(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  const auto scheme = address.substr(0, colon);
  for (auto external : kExternalSchemes) {
    if (equals_ignoring_ascii_case(scheme, external)) return true;
  }
  return false;
}

NavigationVerdict judge_navigation(const NavigationRequest& request) {
  // A new-window request is never allowed, even on the page's own origin. Only a click on a
  // "_blank" link can leave the view.
  if (request.new_window) {
    const bool blank_link = request.link_click && request.target == "_blank";
    return blank_link && opens_in_system_handler(request.address) ? NavigationVerdict::OpenExternally
                                                                   : NavigationVerdict::Refuse;
  }
  return is_own_page_address(request.address) ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
}

}  // namespace zelqor::window
