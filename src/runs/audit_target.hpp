#pragma once

// What start_audit accepts as an audited URL, and the key that files a run under its target.

#include <string>
#include <string_view>

#include "audit/audit_mode.hpp"
#include "base/result.hpp"
#include "url/url.hpp"

namespace zelqor::runs {

inline constexpr std::string_view kHttpOnlyMessage = "Only absolute HTTP and HTTPS URLs are supported.";
inline constexpr std::string_view kCredentialsMessage =
    "URLs with a user name or password are not supported. Remove them and try again.";
inline constexpr std::string_view kUrlTooLongMessage =
    "URLs longer than 2048 characters are not supported. Enter a shorter address.";

// The text trimmed and parsed as an absolute http or https URL with a host, without its fragment.
// A text that does not parse is refused with itself, as sent, for message. A URL carrying a user
// name or password is refused too: it would be stored and shown in every list in the clear. So is
// a URL longer than the crawl's URL limit, which no audit would request.
Result<url::Url> validate_audit_url(std::string_view text);

// The site root for a site crawl, the URL itself for a single page.
std::string audit_target_key(const url::Url& url, const audit::AuditMode& mode);

}  // namespace zelqor::runs
