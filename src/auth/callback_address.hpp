#pragma once

// Where the sign-in callback listener binds, from the configured redirect address. The listener
// must never be reachable from the network: only a loopback host counts (127.0.0.0/8, [::1],
// localhost, or no host at all, which means 127.0.0.1).

#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace zelqor::auth {

inline constexpr std::uint16_t kDefaultCallbackPort = 9472;
inline constexpr std::string_view kDefaultCallbackHost = "127.0.0.1";

struct CallbackAddress {
  std::string host;  // as the URL parser gives it: an IPv6 literal keeps its brackets
  std::uint16_t port = kDefaultCallbackPort;
};

// The URL's host (127.0.0.1 when it has none) and its explicit port (9472 when it has none; a
// written default port such as 80 for http counts as none).
CallbackAddress callback_address(const url::Url& redirect);

// True for a host text of the URL parser that names the loopback interface: empty (no host),
// "localhost", a dotted IPv4 address in 127.0.0.0/8 or "[::1]". Names other than localhost are
// not looked up here; localhost is checked again when it is resolved.
bool is_loopback_host(std::string_view host);

}  // namespace zelqor::auth
