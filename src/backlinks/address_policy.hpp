#pragma once

// Which IP addresses the backlink discovery may contact. The discovery follows links that other
// websites wrote, so it must never be steered at this machine or at the user's private network.

#include <vector>

#include "http/peer_address.hpp"

namespace zelqor::backlinks {

// False for 0.0.0.0/8 and the private, shared (100.64.0.0/10), loopback, link-local,
// documentation, benchmarking (198.18.0.0/15), multicast and broadcast IPv4 ranges, and for ::,
// ::1, ff00::/8, fc00::/7, fe80::/10 and fec0::/10; true for every other address. An IPv6
// address that carries an IPv4 address (IPv4-mapped ::ffff:0:0/96, IPv4-translated
// ::ffff:0:0:0/96, IPv4-compatible ::/96, NAT64 64:ff9b::/96, 6to4 2002::/16) is judged by that
// IPv4 address, since a connection to it reaches the IPv4 host.
bool is_public_address(const http::PeerAddress& address);

// True when the address is one of `interface_addresses`, or an IPv6 form that carries one of
// them: a public address assigned to this machine still reaches its local services.
bool is_interface_address(const http::PeerAddress& address,
                          const std::vector<http::PeerAddress>& interface_addresses);

}  // namespace zelqor::backlinks
