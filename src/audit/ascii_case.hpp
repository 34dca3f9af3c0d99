#pragma once

// ASCII-only case folding, for the texts the rules compare ignoring ASCII case (robots
// directives, Link header relations, header parameter names).

#include <string>
#include <string_view>

namespace zelqor::audit {

// A copy with A-Z lower-cased and every other byte unchanged.
std::string to_ascii_lower(std::string_view text);

// Whether `text`, ASCII lower-cased, contains `lower_needle` (which must be lower case).
bool contains_ascii_case_insensitive(std::string_view text, std::string_view lower_needle);

}  // namespace zelqor::audit
