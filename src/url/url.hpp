#pragma once

// A URL parsed and serialised by the WHATWG URL Standard. Values are immutable except through the
// setters, which follow the Standard's API setter rules. Host names are converted to ASCII by
// UTS #46 processing; the serialisation ("href") is always ASCII.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::url {

// Why a text did not parse. `message()` is a short lower-case description such as
// "relative URL without a base" or "invalid domain character"; it never quotes the input.
struct ParseError {
  enum class Code {
    EmptyHost,
    IdnaError,
    InvalidPort,
    InvalidIpv4Address,
    InvalidIpv6Address,
    InvalidDomainCharacter,
    RelativeUrlWithoutBase,
    RelativeUrlWithCannotBeABaseBase,
    Overflow,
  };
  Code code;
  [[nodiscard]] std::string_view message() const;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

class Url {
 public:
  // Parses `input` as an absolute URL, or as a reference against `base` when one is given.
  static Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

  // The standard serialisation ("href").
  [[nodiscard]] const std::string& href() const { return href_; }
  // Scheme without the trailing ':' ("https").
  [[nodiscard]] std::string_view scheme() const;
  [[nodiscard]] std::string_view username() const;
  [[nodiscard]] std::string_view password() const;
  [[nodiscard]] bool has_host() const;
  // The serialised host: a domain in ASCII, a dotted IPv4 address or a bracketed IPv6 address;
  // empty when the URL has no host.
  [[nodiscard]] std::string_view host() const;
  // The explicit port; absent when none was given or it equals the scheme's default.
  [[nodiscard]] std::optional<std::uint16_t> port() const;
  // The explicit port, or the special scheme's default port.
  [[nodiscard]] std::optional<std::uint16_t> port_or_known_default() const;
  // The serialised path ("/a/b", or the opaque path).
  [[nodiscard]] std::string_view path() const;
  // The query without its '?', absent when the URL has none (an empty query is present).
  [[nodiscard]] std::optional<std::string_view> query() const;
  // The fragment without its '#', absent when the URL has none.
  [[nodiscard]] std::optional<std::string_view> fragment() const;
  [[nodiscard]] bool is_special() const;
  [[nodiscard]] bool has_opaque_path() const;
  // The origin serialisation ("https://example.com:8443"), "null" for opaque origins.
  [[nodiscard]] std::string origin() const;

  // API setters of the Standard. Each returns false when the input is refused; the URL is then
  // unchanged, except that `set_host` keeps a new valid host when only the port after it is bad
  // (as the Standard's host setter does).
  bool set_scheme(std::string_view scheme);              // without the ':'
  bool set_username(std::string_view username);
  bool set_password(std::string_view password);
  bool set_host(std::string_view host);                  // host with optional ":port"
  bool set_hostname(std::string_view hostname);          // host only
  bool set_port(std::optional<std::string_view> port);  // nullopt or "" removes the port
  bool set_path(std::string_view path);
  // The query and fragment setters take the text without its '?' or '#' and never refuse; an
  // empty text gives an empty query or fragment, nullopt removes it.
  void set_query(std::optional<std::string_view> query);
  void set_fragment(std::optional<std::string_view> fragment);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  // Component boundaries inside href_, kept in step by the parser and the setters. A "start"
  // is the first byte of the component's text, after its delimiter.
  struct Components {
    std::uint32_t scheme_end = 0;  // index of the ':'
    std::uint32_t username_start = 0, username_end = 0;
    std::uint32_t password_start = 0, password_end = 0;
    std::uint32_t host_start = 0, host_end = 0;
    std::optional<std::uint16_t> port;
    std::uint32_t path_start = 0, path_end = 0;
    std::optional<std::uint32_t> query_start;     // index of '?'
    std::optional<std::uint32_t> fragment_start;  // index of '#'
    bool has_host = false;
    bool opaque_path = false;
  };

  Url() = default;
  friend class UrlBuilder;

  std::string href_;
  Components parts_;
};

}  // namespace zelqor::url
