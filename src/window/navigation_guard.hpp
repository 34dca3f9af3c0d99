#pragma once

// Applies the navigation policy to a web view: it stays on the page's own origin, and links
// meant for a new window go to the system's handler.

#include <webkit2/webkit2.h>

namespace zelqor::window {

void guard_navigation(WebKitWebView* view);

}  // namespace zelqor::window
