#pragma once

// Comparison of the charset a page declares with the charset of its Content-Type header.

#include <optional>
#include <string_view>

namespace zelqor::audit {

// The first non-empty `charset` parameter of a Content-Type value (name matched ignoring ASCII
// case), trimmed and stripped of surrounding quotes and apostrophes. A view into the header.
std::optional<std::string_view> content_type_charset(std::string_view content_type);

// Whether two charset labels name the same encoding once reduced to lower-cased ASCII letters
// and digits ("UTF-8", "utf8" and "Utf_8" agree).
bool same_charset_label(std::string_view a, std::string_view b);

}  // namespace zelqor::audit
