#pragma once

// Case mappings used by the page signals: the full Unicode lower-case mapping (language-neutral,
// with the context rules such as a final capital sigma) and plain ASCII lower-casing.

#include <string>
#include <string_view>

namespace zelqor::audit {

// The full Unicode lower-case mapping of valid UTF-8 text; it may change the byte length
// (U+0130 becomes two code points).
std::string to_unicode_lower(std::string_view utf8);

// A copy with A-Z lower-cased and every other byte unchanged.
std::string to_ascii_lower(std::string_view text);

// Whether `text`, ASCII lower-cased, contains `lower_needle` (which must be lower case).
bool contains_ascii_case_insensitive(std::string_view text, std::string_view lower_needle);

}  // namespace zelqor::audit
