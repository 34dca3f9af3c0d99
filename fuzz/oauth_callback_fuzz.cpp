// Feeds arbitrary bytes to the reader of the browser's request to the sign-in callback listener:
// it must decide without crashing, never take another path for the callback, answer the callback
// path with an outcome, and turn any provider message into a page that carries no markup of its
// own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "auth/callback_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor::auth;
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  const CallbackRequest read = read_callback_request(request, "/callback");
  switch (read.answer) {
    case CallbackRequest::Answer::NotFound:
      if (read.outcome) std::abort();
      break;
    case CallbackRequest::Answer::Nothing:
      if (!read.outcome || read.outcome->ok()) std::abort();
      break;
    case CallbackRequest::Answer::ErrorPage: {
      if (!read.outcome || read.outcome->ok()) std::abort();
      // The message adds text to the page, never a tag or an attribute of its own.
      const auto markup = [](const std::string& page) {
        return std::count(page.begin(), page.end(), '<') + std::count(page.begin(), page.end(), '"');
      };
      if (markup(error_page_reply(read.page_message)) != markup(error_page_reply(""))) std::abort();
      break;
    }
    case CallbackRequest::Answer::SuccessPage:
      if (!read.outcome || !read.outcome->ok()) std::abort();
      break;
  }
  return 0;
}
