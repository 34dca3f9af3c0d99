#include "window/desktop.hpp"

#include <signal.h>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window/gobject_ptr.hpp"
#include "window/guarded_callback.hpp"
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
  run_guarded("closing the window on a signal", [] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) gtk_window_close(GTK_WINDOW(item->data));
    g_list_free(windows);
  });
  return G_SOURCE_CONTINUE;
}

// While it lives, SIGINT and SIGTERM close the window as the user would. GLib takes the signal on
// whichever thread it lands and hands it to the main loop.
class StopSignals {
 public:
  StopSignals()
      : interrupt_(g_unix_signal_add(SIGINT, close_every_window, nullptr)),
        terminate_(g_unix_signal_add(SIGTERM, close_every_window, nullptr)) {}
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals() {
    g_source_remove(interrupt_);
    g_source_remove(terminate_);
  }

 private:
  guint interrupt_;
  guint terminate_;
};

}  // namespace

bool open_display() { return gtk_init_check(nullptr, nullptr) == TRUE; }

Result<void, std::string> run_desktop(PageSeams seams, const SetupHook& setup) {
  // Declared first so that it outlives the context that calls it.
  PageScheme scheme(std::move(seams));
  // The page keeps nothing between starts, so WebKit needs no storage or cache on disk.
  auto context = adopt_ref(webkit_web_context_new_ephemeral());
  scheme.register_on(context.get());

  const StopSignals stop_signals;
  std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  MainWindow window(context.get(), main_window_options());
  g_signal_connect(window.gtk_window(), "destroy", G_CALLBACK(quit_loop), loop.get());
  window.open(kStartAddress);

  if (auto ready = setup(); !ready) return ready;
  scheme.open_commands();
  g_main_loop_run(loop.get());
  return {};
}

}  // namespace zelqor::window
