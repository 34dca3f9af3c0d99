/*
 * Implements Url, which keeps a serialised URL in one string together with the offsets of its
 * parts, on top of the record-based state machine. UrlBuilder serialises a record into that string
 * while noting the offsets, and turns a Url back into a view or a record. Parsing fills a fresh
 * record and builds it. Each setter rebuilds a record from the current Url, changes it directly or
 * through the state machine started at the setter's state, and stores it back only when the
 * rebuilt text fits the 32-bit offsets. Getters slice the string by those offsets.
 */
#include "url/url.hpp"

#include <limits>
#include <string>
#include <utility>

#include "url/basic_parser.hpp"
#include "url/percent_encoding.hpp"
#include "url/url_record.hpp"

namespace zelqor::url {

// Converts between the parser's record and the compact Url (one text with boundaries).
class UrlBuilder {
 public:
  static Result<Url, ParseError> build(const UrlRecord& record) {
    Url url;
    std::string& out = url.href_;
    Url::Components& parts = url.parts_;
    out.reserve(record.scheme.size() + record.username.size() + record.password.size() +
                (record.host ? record.host->size() : 0) + record.path.size() +
                (record.query ? record.query->size() : 0) +
                (record.fragment ? record.fragment->size() : 0) + 16);
    // Offsets are 32-bit; a text that outgrows them is refused at the end of build, before the Url
    // is returned.
    const auto here = [&out] { return static_cast<std::uint32_t>(out.size()); };

    out.append(record.scheme);
    // scheme_end stands before the ':', so scheme() leaves it out.
    parts.scheme_end = here();
    out.push_back(':');
    parts.has_host = record.host.has_value();
    if (record.host) {
      out.append("//");
      parts.username_start = here();
      out.append(record.username);
      // Without a password its offsets equal username_end, so password() is empty and no ':' is
      // written.
      parts.username_end = parts.password_start = parts.password_end = here();
      if (!record.password.empty()) {
        out.push_back(':');
        parts.password_start = here();
        out.append(record.password);
        parts.password_end = here();
      }
      if (record.includes_credentials()) {
        out.push_back('@');
      }
      parts.host_start = here();
      out.append(*record.host);
      parts.host_end = here();
      // The port is kept as a number rather than as offsets; its text follows host_end in href_.
      parts.port = record.port;
      if (record.port) {
        out.push_back(':');
        out.append(std::to_string(*record.port));
      }
    } else {
      // With no host, every credential and host offset collapses to just after the ':', so all
      // those getters return empty text.
      parts.username_start = parts.username_end = parts.password_start = parts.password_end =
          parts.host_start = parts.host_end = here();
      // Example: scheme "web" with path "//x" serialises as "web:/.//x"; path_start lies after the
      // "/.", so path() still returns "//x".
      if (!record.opaque_path && record.path.starts_with("//")) {
        // Without this, the first empty segment would read back as an empty host.
        out.append("/.");
      }
    }
    parts.opaque_path = record.opaque_path;
    parts.path_start = here();
    out.append(record.path);
    parts.path_end = here();
    if (record.query) {
      // query_start and fragment_start point at the '?' and '#' themselves; query() and fragment()
      // skip that one character.
      parts.query_start = here();
      out.push_back('?');
      out.append(*record.query);
    }
    if (record.fragment) {
      parts.fragment_start = here();
      out.push_back('#');
      out.append(*record.fragment);
    }
    // Offsets computed above may have been cut to 32 bits; refusing the result here keeps any of
    // them from being used.
    if (out.size() > std::numeric_limits<std::uint32_t>::max()) {
      return fail(ParseError{ParseError::Code::Overflow});
    }
    return url;
  }

  static UrlRecordView view_of(const Url& url) {
    UrlRecordView view;
    view.scheme = url.scheme();
    view.username = url.username();
    view.password = url.password();
    if (url.has_host()) {
      view.host = url.host();
    }
    view.port = url.port();
    view.path = url.path();
    view.opaque_path = url.has_opaque_path();
    view.query = url.query();
    view.fragment = url.fragment();
    return view;
  }

  // Builds a record that the parser and setters can change in place, with each field assigned from
  // the view of url.
  static UrlRecord record_of(const Url& url) {
    const UrlRecordView view = view_of(url);
    UrlRecord record;
    record.scheme = view.scheme;
    record.username = view.username;
    record.password = view.password;
    record.host = view.host;
    record.port = view.port;
    record.path = view.path;
    record.opaque_path = view.opaque_path;
    record.query = view.query;
    record.fragment = view.fragment;
    return record;
  }

  // Stores a changed record back into `url`. A record only grows past the size limit through a
  // setter given gigabytes of input; the URL then stays as it was.
  static bool replace(Url& url, const UrlRecord& record) {
    auto rebuilt = build(record);
    if (!rebuilt) {
      return false;
    }
    url = std::move(rebuilt).value();
    return true;
  }
};

std::string_view ParseError::message() const {
  switch (code) {
    case Code::EmptyHost: return "empty host";
    case Code::IdnaError: return "invalid international domain name";
    case Code::InvalidPort: return "invalid port number";
    case Code::InvalidIpv4Address: return "invalid IPv4 address";
    case Code::InvalidIpv6Address: return "invalid IPv6 address";
    case Code::InvalidDomainCharacter: return "invalid domain character";
    case Code::RelativeUrlWithoutBase: return "relative URL without a base";
    case Code::RelativeUrlWithCannotBeABaseBase: return "relative URL with a cannot-be-a-base base";
    case Code::Overflow: return "URLs more than 4 GB are not supported";
  }
  // Reached only for a code outside the listed ones.
  return "invalid URL";
}

Result<Url, ParseError> Url::parse(std::string_view input, const Url* base) {
  // Filled from *base only when a base is given; parse_url then gets a pointer to this view, or
  // null.
  UrlRecordView base_view;
  if (base != nullptr) {
    base_view = UrlBuilder::view_of(*base);
  }
  UrlRecord record;
  // The record starts empty, as parse_url requires.
  const ParseOutcome outcome = parse_url(input, base != nullptr ? &base_view : nullptr, record);
  if (outcome.status != ParseStatus::Completed) {
    return fail(outcome.error);
  }
  // A Failed or Refused outcome returns the parser's error; a completed record can still fail in
  // build on the size limit.
  return UrlBuilder::build(record);
}

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, parts_.scheme_end); }

std::string_view Url::username() const {
  return std::string_view(href_).substr(parts_.username_start, parts_.username_end - parts_.username_start);
}

std::string_view Url::password() const {
  return std::string_view(href_).substr(parts_.password_start, parts_.password_end - parts_.password_start);
}

bool Url::has_host() const { return parts_.has_host; }

std::string_view Url::host() const {
  return std::string_view(href_).substr(parts_.host_start, parts_.host_end - parts_.host_start);
}

std::optional<std::uint16_t> Url::port() const { return parts_.port; }

std::optional<std::uint16_t> Url::port_or_known_default() const {
  // An explicit port wins; otherwise the scheme's default is returned, which may be empty.
  return parts_.port ? parts_.port : default_port_of(scheme());
}

std::string_view Url::path() const {
  return std::string_view(href_).substr(parts_.path_start, parts_.path_end - parts_.path_start);
}

std::optional<std::string_view> Url::query() const {
  if (!parts_.query_start) {
    return std::nullopt;
  }
  // Skips the '?'; the query runs up to the '#' or to the end of the text.
  const std::uint32_t start = *parts_.query_start + 1;
  const std::uint32_t end = parts_.fragment_start.value_or(static_cast<std::uint32_t>(href_.size()));
  return std::string_view(href_).substr(start, end - start);
}

std::optional<std::string_view> Url::fragment() const {
  if (!parts_.fragment_start) {
    return std::nullopt;
  }
  return std::string_view(href_).substr(*parts_.fragment_start + 1);
}

bool Url::is_special() const { return is_special_scheme(scheme()); }

bool Url::has_opaque_path() const { return parts_.opaque_path; }

std::string Url::origin() const {
  const std::string_view own_scheme = scheme();
  if (own_scheme == "blob") {
    // A blob URL carries the origin of the URL in its path, for web schemes only.
    auto inner = Url::parse(path());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (!default_port_of(own_scheme)) {
    return "null";  // "file" and non-special schemes have opaque origins
  }
  // The tuple origin is written only for schemes with a default port, and includes the port only
  // when the URL stores one.
  std::string out(own_scheme);
  out.append("://");
  out.append(host());
  if (parts_.port) {
    out.push_back(':');
    out.append(std::to_string(*parts_.port));
  }
  return out;
}

bool Url::set_scheme(std::string_view scheme) {
  UrlRecord record = UrlBuilder::record_of(*this);
  // The appended ':' lets the scheme state reach the end of the scheme, as it would inside a full
  // URL.
  std::string input(scheme);
  input.push_back(':');
  const ParseOutcome outcome = parse_url_part(input, record, ParserState::SchemeStart);
  return outcome.status == ParseStatus::Completed && UrlBuilder::replace(*this, record);
}

bool Url::set_username(std::string_view username) {
  UrlRecord record = UrlBuilder::record_of(*this);
  // Refused for URLs that can't have credentials; otherwise the new username replaces the old one,
  // percent-encoded with the userinfo set.
  if (record.cannot_have_credentials_or_port()) {
    return false;
  }
  record.username.clear();
  append_encoded(record.username, username, kUserinfoSet);
  return UrlBuilder::replace(*this, record);
}

bool Url::set_password(std::string_view password) {
  UrlRecord record = UrlBuilder::record_of(*this);
  if (record.cannot_have_credentials_or_port()) {
    return false;
  }
  record.password.clear();
  append_encoded(record.password, password, kUserinfoSet);
  return UrlBuilder::replace(*this, record);
}

bool Url::set_host(std::string_view host) {
  if (has_opaque_path()) {
    return false;
  }
  UrlRecord record = UrlBuilder::record_of(*this);
  const ParseOutcome outcome = parse_url_part(host, record, ParserState::Host);
  // A failure can come after the host was taken (a bad port); the Standard keeps that host.
  const bool stored = outcome.status != ParseStatus::Refused && UrlBuilder::replace(*this, record);
  // True only when the whole input was taken and stored, so a partial store still returns false.
  return stored && outcome.status == ParseStatus::Completed;
}

bool Url::set_hostname(std::string_view hostname) {
  if (has_opaque_path()) {
    return false;
  }
  UrlRecord record = UrlBuilder::record_of(*this);
  const ParseOutcome outcome = parse_url_part(hostname, record, ParserState::Hostname);
  // Nothing changes unless the hostname parsed completely.
  return outcome.status == ParseStatus::Completed && UrlBuilder::replace(*this, record);
}

bool Url::set_port(std::optional<std::string_view> port) {
  UrlRecord record = UrlBuilder::record_of(*this);
  if (record.cannot_have_credentials_or_port()) {
    return false;
  }
  // An absent or empty port clears the port without running the parser.
  if (!port || port->empty()) {
    record.port.reset();
    return UrlBuilder::replace(*this, record);
  }
  const ParseOutcome outcome = parse_url_part(*port, record, ParserState::Port);
  return outcome.status == ParseStatus::Completed && UrlBuilder::replace(*this, record);
}

bool Url::set_path(std::string_view path) {
  if (has_opaque_path()) {
    return false;
  }
  UrlRecord record = UrlBuilder::record_of(*this);
  // The path is emptied before the path-start state parses the new one into it.
  record.path.clear();
  const ParseOutcome outcome = parse_url_part(path, record, ParserState::PathStart);
  return outcome.status == ParseStatus::Completed && UrlBuilder::replace(*this, record);
}

void Url::set_query(std::optional<std::string_view> query) {
  UrlRecord record = UrlBuilder::record_of(*this);
  if (!query) {
    record.query.reset();
  } else {
    // The query is made present and empty before the query state parses the input into it.
    record.query.emplace();
    // The outcome is not checked; whatever the state machine left in the record is stored.
    parse_url_part(*query, record, ParserState::Query);
  }
  UrlBuilder::replace(*this, record);
}

void Url::set_fragment(std::optional<std::string_view> fragment) {
  if (!fragment) {
    // The fragment ends the serialization: taking it away cuts the text there, and a URL
    // without one (every link of a crawled page goes through here) stays as it is.
    if (parts_.fragment_start) {
      // The fragment comes last, so cutting at its '#' leaves every other offset valid.
      href_.resize(*parts_.fragment_start);
      parts_.fragment_start.reset();
    }
    return;
  }
  UrlRecord record = UrlBuilder::record_of(*this);
  // As with the query, the fragment is made present and empty, parsed, then stored without
  // checking the outcome.
  record.fragment.emplace();
  parse_url_part(*fragment, record, ParserState::Fragment);
  UrlBuilder::replace(*this, record);
}

}  // namespace zelqor::url
