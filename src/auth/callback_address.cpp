/*
 * Derives the listener's host and port from the redirect URL, with fixed defaults, and decides
 * from the host text alone whether a host names the loopback interface.
 */
#include "auth/callback_address.hpp"

namespace zelqor::auth {
namespace {

// A serialised IPv4 host: four decimal labels joined by dots.
bool is_dotted_ipv4(std::string_view host) {
  // Requires exactly three dots and at least one digit in every label, so "127.1" and "127..0.1"
  // fail; the label values are not range-checked.
  int dots = 0;
  bool label_has_digit = false;
  for (const char c : host) {
    if (c == '.') {
      if (!label_has_digit) return false;
      ++dots;
      label_has_digit = false;
    } else if (c >= '0' && c <= '9') {
      label_has_digit = true;
    } else {
      return false;
    }
  }
  return dots == 3 && label_has_digit;
}

}  // namespace

CallbackAddress callback_address(const url::Url& redirect) {
  CallbackAddress address;
  address.host = redirect.has_host() && !redirect.host().empty() ? std::string(redirect.host())
                                                                 : std::string(kDefaultCallbackHost);
  address.port = redirect.port().value_or(kDefaultCallbackPort);
  return address;
}

bool is_loopback_host(std::string_view host) {
  if (host.empty() || host == "localhost" || host == "[::1]") return true;
  // A name such as "127.example" fails the dotted check and is not taken as loopback.
  return is_dotted_ipv4(host) && host.starts_with("127.");
}

}  // namespace zelqor::auth
