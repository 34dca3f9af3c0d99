#pragma once

// Turning what the user typed (a bare name or a whole URL) into the domain that a lookup asks
// about, and refusing what cannot be one.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::domain {

inline constexpr std::string_view kEmptyInputMessage = "Enter a domain name to inspect.";
inline constexpr std::string_view kBadUrlMessage = "Enter a valid domain or URL.";
inline constexpr std::string_view kBadDomainMessage = "Enter a valid domain like example.com.";

// The lower-case, validated domain of `input` (already trimmed or not); an InvalidUrl error with
// one of the three messages above otherwise.
Result<std::string> normalize_domain_input(std::string_view input);

// True for 3 to 253 bytes of at least two dot-separated labels, each 1 to 63 ASCII letters,
// digits or hyphens that neither begins nor ends with a hyphen.
bool is_valid_domain(std::string_view domain);

}  // namespace zelqor::domain
