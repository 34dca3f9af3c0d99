/*
 * Lists this machine's interface addresses by walking the getifaddrs list and converting each IPv4
 * and IPv6 socket address into a PeerAddress; the unique_ptr frees the list on every path.
 */
#include "backlinks/interface_addresses.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>

namespace zelqor::backlinks {

std::vector<http::PeerAddress> local_interface_addresses() {
  ifaddrs* first = nullptr;
  if (::getifaddrs(&first) != 0) return {};
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(first, &::freeifaddrs);
  std::vector<http::PeerAddress> addresses;
  for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
    // Interfaces without an address have a null ifa_addr; the branches below pass over entries of
    // other families.
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_INET) {
      sockaddr_in in{};
      std::memcpy(&in, entry->ifa_addr, sizeof in);
      std::array<std::uint8_t, 4> octets{};
      std::memcpy(octets.data(), &in.sin_addr, octets.size());
      addresses.push_back(http::PeerAddress::v4(octets[0], octets[1], octets[2], octets[3]));
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      sockaddr_in6 in6{};
      std::memcpy(&in6, entry->ifa_addr, sizeof in6);
      std::array<std::uint8_t, 16> bytes{};
      std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
      addresses.push_back(http::PeerAddress::v6(bytes));
    }
  }
  return addresses;
}

}  // namespace zelqor::backlinks
