#pragma once

// The application's window: a GTK top-level window around one web view that shows the page.

#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window/gobject_ptr.hpp"
#include "window/window_options.hpp"

namespace zelqor::window {

class MainWindow {
 public:
  // The context must already have the page's scheme registered.
  MainWindow(WebKitWebContext* context, const WindowOptions& options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Starts loading an address and shows the window, focused.
  void open(std::string_view address);

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
  WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(view_.get()); }

 private:
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<GtkWidget> view_;
};

}  // namespace zelqor::window
