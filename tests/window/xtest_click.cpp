#include "xtest_click.hpp"

// Kept apart from the other test sources: the X headers define macros (Status, None, Bool) that
// clash with ordinary C++ names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace zelqor::window {

void click_like_a_person(GtkWindow* window, int x, int y) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  int left = 0;
  int top = 0;
  gdk_window_get_origin(surface, &left, &top);
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(surface));
  XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

}  // namespace zelqor::window
