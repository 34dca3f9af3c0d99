#include "window/main_window.hpp"

#include <string>

#include "window/default_icon.hpp"
#include "window/navigation_guard.hpp"
#include "window/window_label.hpp"

namespace zelqor::window {

namespace {

GtkWidget* new_web_view(WebKitWebContext* context, const WindowOptions& options) {
  GtkWidget* view = webkit_web_view_new_with_context(context);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  set_window_label(WEBKIT_WEB_VIEW(view), options.label);
  guard_navigation(WEBKIT_WEB_VIEW(view));
  return view;
}

}  // namespace

MainWindow::MainWindow(WebKitWebContext* context, const WindowOptions& options)
    // A top-level window belongs to GTK; our references keep both alive until we destroy them.
    : window_(add_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      // The view starts with a floating reference; sinking it makes that reference ours.
      view_(adopt_ref(static_cast<GtkWidget*>(g_object_ref_sink(new_web_view(context, options))))) {
  GtkWindow* window = gtk_window();
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.width, options.height);
  GdkGeometry limits{};
  limits.min_width = options.min_width;
  limits.min_height = options.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_decorated(window, options.decorated);
  gtk_window_set_icon(window, default_icon().get());
  gtk_container_add(GTK_CONTAINER(window), view_.get());
}

MainWindow::~MainWindow() {
  // Harmless when the user already closed it.
  gtk_widget_destroy(window_.get());
}

void MainWindow::open(std::string_view address) {
  const std::string text(address);
  webkit_web_view_load_uri(web_view(), text.c_str());
  gtk_widget_show_all(window_.get());
  gtk_window_present(gtk_window());
}

}  // namespace zelqor::window
