#pragma once

// Each web view carries the label of the window it belongs to, so that a request arriving on
// the page's scheme can be traced back to its window.

#include <string_view>

#include <webkit2/webkit2.h>

namespace zelqor::window {

void set_window_label(WebKitWebView* view, std::string_view label);

// Empty for a view that was never labelled (or no view at all).
std::string_view window_label_of(WebKitWebView* view);

}  // namespace zelqor::window
