#include "window/scheme_response.hpp"

#include <nlohmann/json.hpp>

#include "window/gobject_ptr.hpp"

namespace zelqor::window {

namespace {

GBytesPtr take_into_bytes(std::string body) {
  auto* owned = new std::string(std::move(body));
  return GBytesPtr(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer text) { delete static_cast<std::string*>(text); },
                                              owned));
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view reason,
                    std::string_view content_type, std::string body) {
  const auto length = static_cast<gint64>(body.size());
  GBytesPtr bytes = take_into_bytes(std::move(body));
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), length));
  const std::string reason_text(reason);
  const std::string type_text(content_type);
  webkit_uri_scheme_response_set_status(response.get(), status, reason_text.c_str());
  webkit_uri_scheme_response_set_content_type(response.get(), type_text.c_str());
  // The content type alone does not reach the page's fetch as a header; the header list does.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type_text.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_envelope(WebKitURISchemeRequest* request, std::string envelope) {
  finish_request(request, 200, "OK", "application/json", std::move(envelope));
}

void finish_failed(WebKitURISchemeRequest* request) noexcept {
  try {
    finish_request(request, 500, "Internal Server Error", "application/json",
                   error_envelope("the request could not be handled"));
  } catch (...) {
    // Nothing that allocates from C++ is left: fail the load itself.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request could not be handled");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

std::string error_envelope(std::string_view text) {
  nlohmann::ordered_json envelope;
  envelope["ok"] = false;
  envelope["error"] = std::string(text);
  // Replace rather than throw on text that is not UTF-8: a command name comes from the page.
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zelqor::window
