#pragma once

// The addresses assigned to this machine's own network interfaces. The discovery reads them when
// it starts, so that no link can steer it at a service of this machine through one of its public
// addresses.

#include <vector>

#include "http/peer_address.hpp"

namespace zelqor::backlinks {

// Every IPv4 and IPv6 address of every interface, up or down; empty when they cannot be read.
std::vector<http::PeerAddress> local_interface_addresses();

}  // namespace zelqor::backlinks
