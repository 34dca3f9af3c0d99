#pragma once

// Finishing a request on the page's scheme with a status, a content type and a body. Must be
// called on the GTK main thread.

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace zelqor::window {

void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view reason,
                    std::string_view content_type, std::string body);

// A command reply: 200 with the JSON envelope, whatever the command's outcome, as the page
// server answers.
void finish_with_envelope(WebKitURISchemeRequest* request, std::string envelope);

// Ends a request whose handling failed: a 500 answer, or when even that cannot be built, a failed
// load. Never throws.
void finish_failed(WebKitURISchemeRequest* request) noexcept;

// {"ok":false,"error":"<text>"}, the bridge's own rejection of a call.
std::string error_envelope(std::string_view text);

}  // namespace zelqor::window
