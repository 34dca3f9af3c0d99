/*
 * Answers each request on the page's scheme. on_request routes it with route_request and serves
 * files from seams_.assets. A command call passes the admission check, has its body read, and is
 * then dispatched at once or parked in held_ until open_commands(). The answer comes from this
 * object, from the destructor for a call still held, or from the reply sink that main_thread_reply
 * builds. handed_over tells on_request which of these owns the answer if handling throws.
 */
#include "window/page_scheme.hpp"

#include <optional>
#include <string_view>

#include "window/admission.hpp"
#include "window/c_text.hpp"
#include "window/guarded_callback.hpp"
#include "window/main_thread_reply.hpp"
#include "window/scheme_response.hpp"
#include "window/scheme_route.hpp"
#include "window/window_label.hpp"
#include "window/window_options.hpp"

namespace zelqor::window {

namespace {

// Size of each read. The buffer sits on the stack, so a 1 MiB body takes 16 reads.
constexpr std::size_t kReadChunk = 64 * 1024;

// A request with no body stream gives an empty body, not a failure. A read error gives none, which
// take_command turns into a 400.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  if (stream == nullptr) return body;
  // WebKit hands the body over from memory, so reading it here does not block.
  char chunk[kReadChunk];
  for (;;) {
    GError* raw_error = nullptr;
    const gssize count = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &raw_error);
    if (count < 0) {
      GErrorPtr error(raw_error);
      return std::nullopt;
    }
    // A read of zero bytes marks the end of the stream, so the body gathered so far is complete.
    if (count == 0) return body;
    body.append(chunk, static_cast<std::size_t>(count));
  }
}

// Gives none when the request has no header list or no Origin header. The view points into the
// request's headers, so it is only used while the request is alive.
std::optional<std::string_view> origin_header(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return std::nullopt;
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  if (origin == nullptr) return std::nullopt;
  return std::string_view(origin);
}

// The reason phrase doubles as the plain-text body: a 404 answers "Not Found".
void reject(WebKitURISchemeRequest* request, const RejectedRoute& route) {
  finish_request(request, route.status, route.reason, "text/plain", std::string(route.reason));
}

}  // namespace

PageScheme::PageScheme(PageSeams seams) : seams_(std::move(seams)) {}

PageScheme::~PageScheme() {
  // Calls still held never reached a command: tell the page instead of leaving them open.
  for (auto& call : held_) {
    finish_with_envelope(call.request.get(), error_envelope("Command " + call.command + " not served"));
  }
}

void PageScheme::register_on(WebKitWebContext* context) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &PageScheme::on_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

// commands_open_ is set before the held calls run, so a call that arrives meanwhile is dispatched
// directly rather than joining a list being emptied. clear() puts the moved-from held_ back into a
// known empty state.
void PageScheme::open_commands() {
  commands_open_ = true;
  auto held = std::move(held_);
  held_.clear();
  for (auto& call : held) dispatch(std::move(call));
}

// handed_over is captured by reference, so it keeps its value after a throw and still says whether
// another object had already taken the answer.
void PageScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  bool handed_over = false;
  const bool handled = run_guarded("the page scheme handler", [&] {
    static_cast<PageScheme*>(self)->handle(request, handed_over);
  });
  // Every path finishes the request as its last step, so one that threw has not finished it yet,
  // unless its answer was already someone else's job.
  if (!handled && !handed_over) finish_failed(request);
}

void PageScheme::handle(WebKitURISchemeRequest* request, bool& handed_over) {
  const auto route = route_request(view_or_empty(webkit_uri_scheme_request_get_http_method(request)),
                                   view_or_empty(webkit_uri_scheme_request_get_path(request)));
  if (const auto* asset = std::get_if<AssetRoute>(&route)) {
    serve_asset(request, asset->path);
  } else if (const auto* command = std::get_if<CommandRoute>(&route)) {
    take_command(request, command->command, handed_over);
  } else {
    reject(request, std::get<RejectedRoute>(route));
  }
}

void PageScheme::serve_asset(WebKitURISchemeRequest* request, const std::string& path) {
  auto asset = seams_.assets(path);
  if (!asset) {
    reject(request, RejectedRoute{404, "Not Found"});
    return;
  }
  finish_request(request, 200, "OK", asset->content_type, std::move(asset->bytes));
}

void PageScheme::take_command(WebKitURISchemeRequest* request, std::string command, bool& handed_over) {
  // The view may be null. Then the label and the page address are both empty.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const CallSource source{
      .window_label = window_label_of(view),
      .page_address = view_or_empty(view != nullptr ? webkit_web_view_get_uri(view) : nullptr),
      .origin = origin_header(request),
  };
  // Admission comes before the body is read, so a refused call costs no read. It is answered 200
  // with an error envelope carrying the refusal text.
  if (auto refusal = refusal_text(admit(command, source), command)) {
    finish_with_envelope(request, error_envelope(*refusal));
    return;
  }
  auto body = read_body(request);
  if (!body) {
    reject(request, RejectedRoute{400, "Bad Request"});
    return;
  }
  // add_ref keeps the request alive inside the held call. From here the call owns the answer, so
  // handed_over is set before it is queued or dispatched.
  HeldCall call{add_ref(request), std::move(command), std::move(*body)};
  handed_over = true;
  if (commands_open_) {
    dispatch(std::move(call));
  } else {
    held_.push_back(std::move(call));
  }
}

void PageScheme::dispatch(HeldCall call) {
  // The reply sink takes over the request reference and the command name.
  auto reply = main_thread_reply(std::move(call.request), call.command);
  // A dispatcher that throws drops the reply sink unused, which answers the call with an error.
  run_guarded("the command dispatcher", [&] {
    seams_.dispatch(std::move(call.command), std::move(call.body), std::move(reply));
  });
}

}  // namespace zelqor::window
