#include "window/desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window/gobject_ptr.hpp"
#include "window/main_window.hpp"
#include "window/page_scheme.hpp"
#include "window/window_options.hpp"

namespace zelqor::window {

namespace {

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

void quit_loop(GtkWidget* /*window*/, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

gboolean close_every_window(gpointer /*data*/) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) gtk_window_close(GTK_WINDOW(item->data));
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool open_display() { return gtk_init_check(nullptr, nullptr) == TRUE; }

Result<void, std::string> run_desktop(PageSeams seams, const SetupHook& setup) {
  // Declared first so that it outlives the context that calls it.
  PageScheme scheme(std::move(seams));
  // The page keeps nothing between starts, so WebKit needs no storage or cache on disk.
  auto context = adopt_ref(webkit_web_context_new_ephemeral());
  scheme.register_on(context.get());

  std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  MainWindow window(context.get(), main_window_options());
  g_signal_connect(window.gtk_window(), "destroy", G_CALLBACK(quit_loop), loop.get());
  window.open(kStartAddress);

  if (auto ready = setup(); !ready) return ready;
  scheme.open_commands();
  g_main_loop_run(loop.get());
  return {};
}

void close_desktop_soon() {
  // GTK belongs to the main thread: only ask its loop to do it.
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, close_every_window, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace zelqor::window
