#pragma once

// The two encodings of values sent to the identity provider, and the reading of the query the
// browser brings back to the callback.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelqor::auth {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Token request bodies: ASCII letters, digits and "-", ".", "_", "~" stay; every other byte
// becomes "%" and two upper-case hexadecimal digits (a space too).
std::string percent_encode_unreserved(std::string_view value);

// application/x-www-form-urlencoded serialisation (the authorize URL's query): a space becomes
// "+", ASCII letters, digits and "*", "-", ".", "_" stay, every other byte is percent-encoded;
// pairs joined by "&", name and value by "=".
std::string form_urlencode(const FormPairs& pairs);

// application/x-www-form-urlencoded parsing: split at "&" (empty pieces skipped), name and value
// at the first "=", "+" read as a space, percent-escapes decoded, invalid UTF-8 replaced.
FormPairs parse_form_urlencoded(std::string_view query);

// The value of the first pair named exactly `name`.
std::optional<std::string> first_form_value(const FormPairs& pairs, std::string_view name);

}  // namespace zelqor::auth
