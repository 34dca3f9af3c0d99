#pragma once

// Which page calls reach the command dispatcher. The page may call the application's own
// commands, and only from the window "main" showing a page of the application's own origin. No
// shell plugin command ("plugin:<name>|<command>") is granted: the page renders text taken from
// arbitrary websites, so it gets no process, file or dialog access.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelqor::window {

// Where a call came from, as the scheme handler sees it.
struct CallSource {
  std::string_view window_label;
  std::string_view page_address;              // the address the calling view shows
  std::optional<std::string_view> origin;     // the request's Origin header, when it has one
};

enum class Admission {
  Admitted,
  NotFound,    // no such command: not an own command name, byte for byte
  NotAllowed,  // a plugin command, or a caller outside the main window's own page
};

// The application's own command names, exactly as the page sends them.
std::span<const std::string_view> own_commands();

Admission admit(std::string_view command, const CallSource& source);

// The text the page's call is rejected with; none for an admitted call.
std::optional<std::string> refusal_text(Admission admission, std::string_view command);

}  // namespace zelqor::window
