#pragma once

// Request paths as both transports of the page receive them: %XX escapes decoded strictly.

#include <optional>
#include <string>
#include <string_view>

namespace zelqor {

// The value of one hex digit (either case); -1 for any other byte.
int hex_digit_value(char c);

// Decodes %XX escapes; none when an escape is malformed or decodes to a NUL byte.
std::optional<std::string> percent_decode_path(std::string_view text);

}  // namespace zelqor
