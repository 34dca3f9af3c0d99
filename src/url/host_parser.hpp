#pragma once

// The host parser: turns the host text of a URL into its serialised form (a lower-case ASCII
// domain, a dotted IPv4 address, a bracketed IPv6 address, or a percent-encoded opaque host).

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "url/url.hpp"

namespace zelqor::url {

// `opaque` is set for hosts of non-special schemes, which are kept as written apart from
// percent-encoding.
Result<std::string, ParseError> parse_host(std::string_view input, bool opaque);

}  // namespace zelqor::url
