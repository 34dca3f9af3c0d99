#include "window/desktop.hpp"

#include <cstdio>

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

}  // namespace

bool open_display() { return gtk_init_check(nullptr, nullptr) == TRUE; }

int run_desktop(PageSeams seams, const SetupHook& setup) {
  // Declared first so that it outlives the context that calls it.
  PageScheme scheme(std::move(seams));
  // The page keeps nothing between starts, so WebKit needs no storage or cache on disk.
  auto context = adopt_ref(webkit_web_context_new_ephemeral());
  scheme.register_on(context.get());

  std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  MainWindow window(context.get(), main_window_options());
  g_signal_connect(window.gtk_window(), "destroy", G_CALLBACK(quit_loop), loop.get());
  window.open(kStartAddress);

  if (auto ready = setup(); !ready) {
    std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
    return 1;
  }
  scheme.open_commands();
  g_main_loop_run(loop.get());
  return 0;
}

}  // namespace zelqor::window
