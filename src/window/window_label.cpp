/*
 * Stores each web view's window label as GObject data under one key and reads it back.
 */
#include "window/window_label.hpp"

#include <string>

namespace zelqor::window {

namespace {

constexpr const char* kLabelKey = "zelqor-window-label";

}  // namespace

void set_window_label(WebKitWebView* view, std::string_view label) {
  const std::string text(label);
  // The view owns the g_strdup copy; g_free releases it when the label is replaced or the view is
  // finalised.
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(text.c_str()), g_free);
}

std::string_view window_label_of(WebKitWebView* view) {
  if (view == nullptr) return {};
  // The returned view points at that copy, so it stays valid only while the label is unchanged.
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label != nullptr ? std::string_view(label) : std::string_view();
}

}  // namespace zelqor::window
