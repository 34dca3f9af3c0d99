#pragma once

#include <gtk/gtk.h>

namespace zelqor::window {

// A left click at a point of the window, sent through the X server's test input, so that WebKit
// sees a user's gesture: it opens no new window for a script's click.
void click_like_a_person(GtkWindow* window, int x, int y);

}  // namespace zelqor::window
