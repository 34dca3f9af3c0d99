#pragma once

// IPv4 and IPv6 host addresses: the URL grammar's lenient parsers (legacy IPv4 forms such as
// "0x7f.1" or "2130706433", IPv6 with "::" and an embedded IPv4 tail) and the canonical texts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelqor::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last label of a domain is a number in any IPv4 form, so that the whole domain
// must be read as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

// Parses a domain that ends in a number. False when it is no valid address.
bool parse_ipv4(std::string_view text, std::uint32_t& address);

// Parses the text between "[" and "]". False when it is no valid address.
bool parse_ipv6(std::string_view text, Ipv6Address& address);

// "192.0.2.1".
std::string serialize_ipv4(std::uint32_t address);

// "[2001:db8::1]": lower-case hexadecimal, the first longest run of two or more zero pieces
// compressed, with the brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace zelqor::url
