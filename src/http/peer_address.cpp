/*
 * Builds, parses and prints peer addresses with the POSIX inet_pton and inet_ntop, keeping the
 * bytes in network order in a fixed sixteen-byte array.
 */
#include "http/peer_address.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace zelqor::http {

PeerAddress PeerAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  PeerAddress address;
  address.family = Family::V4;
  address.bytes[0] = a;
  address.bytes[1] = b;
  address.bytes[2] = c;
  address.bytes[3] = d;
  return address;
}

PeerAddress PeerAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
  PeerAddress address;
  address.family = Family::V6;
  address.bytes = bytes;
  return address;
}

std::optional<PeerAddress> PeerAddress::parse(std::string_view text) {
  // inet_pton wants a terminated string; anything longer than an IPv6 text is no address.
  char buffer[INET6_ADDRSTRLEN + 1] = {};
  // Rejects empty text and text of INET6_ADDRSTRLEN + 1 bytes or more, so the copy always leaves a
  // terminating zero in the buffer.
  if (text.empty() || text.size() >= sizeof buffer) return std::nullopt;
  std::memcpy(buffer, text.data(), text.size());
  PeerAddress address;
  if (::inet_pton(AF_INET, buffer, address.bytes.data()) == 1) {
    address.family = Family::V4;
    return address;
  }
  if (::inet_pton(AF_INET6, buffer, address.bytes.data()) == 1) {
    address.family = Family::V6;
    return address;
  }
  return std::nullopt;
}

std::string PeerAddress::to_string() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  const int family_code = family == Family::V4 ? AF_INET : AF_INET6;
  // A conversion that fails prints "?" rather than an empty text.
  if (::inet_ntop(family_code, bytes.data(), buffer, sizeof buffer) == nullptr) return "?";
  return buffer;
}

}  // namespace zelqor::http
