#pragma once

// Domain names to their ASCII form, as URL hosts need them: UTS #46 processing (non-transitional,
// joiner and bidi checks on, hyphen and length checks off).

#include <optional>
#include <string>
#include <string_view>

namespace zelqor::url {

// The ASCII form of a UTF-8 domain, or nothing when the name is not a valid domain.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace zelqor::url
