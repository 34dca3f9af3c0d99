#pragma once

// Base64url without padding (RFC 4648 section 5): the encoding of PKCE values and of the three
// parts of a JSON Web Token and the RSA numbers of a key set.

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::auth {

std::string base64url_encode(std::span<const unsigned char> bytes);
std::string base64url_encode(std::string_view bytes);

// Decodes unpadded base64url. Refuses "=" and every other character outside the alphabet, a
// length that leaves a single character over, and unused bits that are not zero. The error text
// names the offset of the fault, never the input.
Result<std::string, std::string> base64url_decode(std::string_view text);

}  // namespace zelqor::auth
