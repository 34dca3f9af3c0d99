#pragma once

// Request paths as both transports of the page receive them: %XX escapes decoded strictly.

#include <optional>
#include <string>
#include <string_view>

namespace zelqor {

// Decodes %XX escapes; none when an escape is malformed or decodes to a NUL byte.
std::optional<std::string> percent_decode_path(std::string_view text);

}  // namespace zelqor
