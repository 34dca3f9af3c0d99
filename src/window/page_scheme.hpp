#pragma once

// The page's scheme: serves the page's files from the asset table and carries its command calls
// (POST /ipc/<command>) to the dispatcher, after the admission check. Command calls that arrive
// before open_commands() wait until then: commands are served only once start-up has finished.

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "window/gobject_ptr.hpp"
#include "window/page_seams.hpp"

namespace zelqor::window {

class PageScheme {
 public:
  explicit PageScheme(PageSeams seams);
  PageScheme(const PageScheme&) = delete;
  PageScheme& operator=(const PageScheme&) = delete;
  ~PageScheme();

  // Registers the scheme on a context that has no web view yet, as a secure one (the page's
  // clipboard access needs a secure context). The context must not outlive this object.
  void register_on(WebKitWebContext* context);

  // Dispatches the calls held so far, in their order, and every later one at once.
  void open_commands();

 private:
  struct HeldCall {
    GObjectPtr<WebKitURISchemeRequest> request;
    std::string command;
    std::string body;
  };

  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  // `handed_over` is set once another object (a held call, a reply sink) answers the request.
  void handle(WebKitURISchemeRequest* request, bool& handed_over);
  void serve_asset(WebKitURISchemeRequest* request, const std::string& path);
  void take_command(WebKitURISchemeRequest* request, std::string command, bool& handed_over);
  void dispatch(HeldCall call);

  PageSeams seams_;
  bool commands_open_ = false;
  std::vector<HeldCall> held_;
};

}  // namespace zelqor::window
