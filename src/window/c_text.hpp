#pragma once

// GLib and WebKit hand out texts as C strings that may be null.

#include <string_view>

namespace zelqor::window {

inline std::string_view view_or_empty(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace zelqor::window
