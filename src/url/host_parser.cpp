/*
 * Turns the host text of a URL into its serialised form by one of three routes. A bracketed text
 * goes to the IPv6 parser and serialiser. A host of a non-special scheme is checked for forbidden
 * code points and then percent-encoded. Any other host is percent-decoded, converted to ASCII and
 * checked again, and when its last label is a number it is re-read as an IPv4 address.
 */
#include "url/host_parser.hpp"

#include <cstdint>
#include <optional>

#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encoding.hpp"

namespace zelqor::url {
namespace {

// Code points allowed in no host, opaque or not; '%' is not among them, so an opaque host keeps
// its escapes.
constexpr bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains also refuse '%', every C0 control and DEL. The check runs after decoding and ASCII
// conversion, so an escape such as "%2F" that decodes to '/' is still refused.
constexpr bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

ParseError error(ParseError::Code code) { return ParseError{code}; }

Result<std::string, ParseError> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) {
      return fail(error(ParseError::Code::InvalidDomainCharacter));
    }
  }
  std::string out;
  // Only C0 controls, DEL and bytes from 0x80 up are encoded; the forbidden check above already
  // ran on the raw text.
  append_encoded(out, input, kC0ControlSet);
  return out;
}

}  // namespace

Result<std::string, ParseError> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" or a text without a closing "]" fails before the inner text is looked at.
    if (input.size() < 2 || input.back() != ']') {
      return fail(error(ParseError::Code::InvalidIpv6Address));
    }
    Ipv6Address address;
    if (!parse_ipv6(input.substr(1, input.size() - 2), address)) {
      return fail(error(ParseError::Code::InvalidIpv6Address));
    }
    return serialize_ipv6(address);
  }
  if (opaque) {
    return parse_opaque_host(input);
  }
  // Most hosts carry no escapes; they go to the conversion without an extra copy.
  const bool has_escapes = input.find('%') != std::string_view::npos;
  const std::optional<std::string> ascii =
      has_escapes ? domain_to_ascii(percent_decode(input)) : domain_to_ascii(input);
  // An empty result fails as well, so an empty input or a name that converts to nothing is
  // reported as an IDNA error.
  if (!ascii || ascii->empty()) {
    return fail(error(ParseError::Code::IdnaError));
  }
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) {
      return fail(error(ParseError::Code::InvalidDomainCharacter));
    }
  }
  if (ends_in_a_number(*ascii)) {
    std::uint32_t address = 0;
    if (!parse_ipv4(*ascii, address)) {
      return fail(error(ParseError::Code::InvalidIpv4Address));
    }
    return serialize_ipv4(address);
  }
  return *ascii;
}

}  // namespace zelqor::url
