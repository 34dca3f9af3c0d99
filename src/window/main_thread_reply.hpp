#pragma once

// A command's reply, whichever thread produces it, is finished on the GTK main thread: WebKit
// objects are not thread-safe.

#include <string>

#include <webkit2/webkit2.h>

#include "window/gobject_ptr.hpp"
#include "window/page_seams.hpp"

namespace zelqor::window {

// The sink for one call. Only its first use counts. If every copy is dropped unused, the call is
// answered with an error rather than left hanging in the page.
ReplySink main_thread_reply(GObjectPtr<WebKitURISchemeRequest> request, std::string command);

}  // namespace zelqor::window
