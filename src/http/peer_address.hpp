#pragma once

// The IP address at the other end of a connection, and the policy type that judges it. A client
// may be given a policy so that every connection it opens (redirect hops included) is checked
// against the address the socket is about to reach, not only against a name looked up earlier.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelqor::http {

struct PeerAddress {
  enum class Family { V4, V6 };

  Family family = Family::V4;
  // Network byte order: the first four bytes for IPv4, all sixteen for IPv6.
  std::array<std::uint8_t, 16> bytes{};

  static PeerAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  static PeerAddress v6(const std::array<std::uint8_t, 16>& bytes);
  // A dotted IPv4 address or an IPv6 address without brackets; none for anything else.
  static std::optional<PeerAddress> parse(std::string_view text);

  // "192.0.2.1" or "2001:db8::1".
  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const PeerAddress&, const PeerAddress&) = default;
};

// True when a connection to the address may be made.
using PeerAddressPolicy = std::function<bool(const PeerAddress&)>;

}  // namespace zelqor::http
