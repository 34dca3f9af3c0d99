#pragma once

// Which IP addresses the backlink discovery may contact. The discovery follows links that other
// websites wrote, so it must never be steered at this machine or at the user's private network.

#include "http/peer_address.hpp"

namespace zelqor::backlinks {

// False for the unspecified, private, loopback, link-local, documentation, multicast and
// broadcast IPv4 ranges and for ::, ::1, ff00::/8, fc00::/7 and fe80::/10; true for every other
// address. An IPv6 address that carries an IPv4 address (IPv4-mapped ::ffff:0:0/96,
// IPv4-compatible ::/96, NAT64 64:ff9b::/96) is judged by that IPv4 address, since a connection
// to it reaches the IPv4 host.
bool is_public_address(const http::PeerAddress& address);

}  // namespace zelqor::backlinks
