#pragma once

// The private-network guard the discovery asks once per host before it visits the host's first
// page. It answers from the host text when the host is a local name or an address literal, and
// otherwise from the addresses the name resolves to. The client's connect-time check
// (http::PeerAddressPolicy) still judges every connection: this guard only refuses early.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "http/peer_address.hpp"
#include "url/url.hpp"

namespace zelqor::backlinks {

// The addresses of a host name for a port, or why there are none.
using NameResolver =
    std::function<Result<std::vector<http::PeerAddress>, std::string>(const std::string& host, std::uint16_t port)>;

// The system's resolver, given up after `timeout` or once `stop` is requested. A lookup given up
// is left to finish on its own thread, which owns everything it touches.
NameResolver system_name_resolver(std::chrono::milliseconds timeout, std::stop_token stop = {});

// False for "localhost" and names ending in ".localhost" or ".local"; for an address literal,
// the policy's verdict; for any other name, true only when it resolves and the policy admits
// every address. Never fails: every failure answers false.
bool is_public_host(const url::Url& url, const http::PeerAddressPolicy& policy, const NameResolver& resolve);

}  // namespace zelqor::backlinks
