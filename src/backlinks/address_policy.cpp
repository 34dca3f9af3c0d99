/*
 * Classifies peer addresses for the backlink discovery. is_public_address refuses IPv4 and IPv6
 * ranges that are not globally routed. For the IPv6 forms that carry an IPv4 address, it unwraps
 * that address and judges it by the IPv4 rules. is_interface_address compares an address against
 * the machine's own addresses, using the same unwrapping.
 */
#include "backlinks/address_policy.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zelqor::backlinks {
namespace {

using http::PeerAddress;

bool is_public_ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  if (a == 0) return false;                                         // 0.0.0.0/8, "this network"
  if (a == 10) return false;                                        // 10.0.0.0/8
  if (a == 100 && (b & 0xc0) == 64) return false;                   // 100.64.0.0/10, shared (carrier NAT)
  if (a == 172 && b >= 16 && b <= 31) return false;                 // 172.16.0.0/12
  if (a == 192 && b == 168) return false;                           // 192.168.0.0/16
  if (a == 127) return false;                                       // loopback
  if (a == 169 && b == 254) return false;                           // link-local
  if (a == 192 && b == 0 && c == 2) return false;                   // documentation
  if (a == 198 && b == 51 && c == 100) return false;                // documentation
  if (a == 203 && b == 0 && c == 113) return false;                 // documentation
  if (a == 198 && (b & 0xfe) == 18) return false;                   // 198.18.0.0/15, benchmarking
  if (a >= 224 && a <= 239) return false;                           // multicast
  if (a == 255 && b == 255 && c == 255 && d == 255) return false;   // broadcast
  return true;
}

// Checks the half-open byte range [from, to); the caller must keep `to` within the address bytes.
bool all_zero(const PeerAddress& address, std::size_t from, std::size_t to) {
  return std::all_of(address.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     address.bytes.begin() + static_cast<std::ptrdiff_t>(to), [](std::uint8_t b) { return b == 0; });
}

// The IPv4 address inside a mapped, translated, compatible, NAT64 or 6to4 IPv6 address: each
// of them reaches (or is routed to) that IPv4 host.
std::optional<PeerAddress> embedded_ipv4(const PeerAddress& address) {
  const auto& b = address.bytes;
  // 6to4 carries the IPv4 address in bytes 2..5, right after the 2002 prefix; the other forms
  // carry it in the last four bytes.
  if (b[0] == 0x20 && b[1] == 0x02) return PeerAddress::v4(b[2], b[3], b[4], b[5]);  // 2002::/16
  const bool mapped = all_zero(address, 0, 10) && b[10] == 0xff && b[11] == 0xff;
  const bool translated = all_zero(address, 0, 8) && b[8] == 0xff && b[9] == 0xff && b[10] == 0 && b[11] == 0;
  const bool compatible = all_zero(address, 0, 12);
  const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && all_zero(address, 4, 12);
  if (!mapped && !translated && !compatible && !nat64) return std::nullopt;
  return PeerAddress::v4(b[12], b[13], b[14], b[15]);
}

bool is_public_ipv6(const PeerAddress& address) {
  const auto& b = address.bytes;
  if (all_zero(address, 0, 15) && (b[15] == 0 || b[15] == 1)) return false;  // :: and ::1
  if (b[0] == 0xff) return false;                                             // ff00::/8
  if ((b[0] & 0xfe) == 0xfc) return false;                                    // fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;                    // fe80::/10
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;                    // fec0::/10, site-local
  if (auto ipv4 = embedded_ipv4(address)) return is_public_address(*ipv4);
  return true;
}

}  // namespace

// A V4 address is judged on bytes 0..3 only.
bool is_public_address(const PeerAddress& address) {
  if (address.family == PeerAddress::Family::V4) {
    const auto& b = address.bytes;
    return is_public_ipv4(b[0], b[1], b[2], b[3]);
  }
  return is_public_ipv6(address);
}

bool is_interface_address(const PeerAddress& address, const std::vector<PeerAddress>& interface_addresses) {
  const auto assigned = [&](const PeerAddress& candidate) {
    return std::find(interface_addresses.begin(), interface_addresses.end(), candidate) != interface_addresses.end();
  };
  if (assigned(address)) return true;
  if (address.family == PeerAddress::Family::V6) {
    if (auto ipv4 = embedded_ipv4(address)) return assigned(*ipv4);
  }
  return false;
}

}  // namespace zelqor::backlinks
