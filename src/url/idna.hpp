#pragma once

// Domain names to their ASCII form, as URL hosts need them: UTS #46 processing (non-transitional,
// joiner and bidi checks on, hyphen and length checks off).

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace zelqor::url {

// The ASCII form of a UTF-8 domain, or nothing when the name is not a valid domain.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// The Unicode version of the mapping data in use, such as {15, 0}. Unicode 15.1 changed the
// status of some code points (U+1E9E maps to U+00DF, several became valid or ignored), so a few
// names convert differently on older data.
struct UnicodeVersion {
  int major = 0;
  int minor = 0;
  friend auto operator<=>(const UnicodeVersion&, const UnicodeVersion&) = default;
};
UnicodeVersion unicode_data_version();

}  // namespace zelqor::url
