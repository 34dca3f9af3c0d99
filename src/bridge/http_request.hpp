#pragma once

// The head of one HTTP/1.x request as the page server reads it: request line and header fields,
// parsed strictly (CRLF line ends, no folded lines, no blank before a colon), and what it says
// about the body that follows. Everything here works on the head alone, before any body byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::bridge {

struct HttpHeader {
  std::string name;
  std::string value;  // without the blanks around it
};

struct RequestHead {
  std::string method;
  std::string target;  // as sent: path and query
  int minor_version = 1;  // HTTP/1.0 or HTTP/1.1
  std::vector<HttpHeader> headers;

  // The first value of a field, its name matched without ASCII case; none when absent.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
  [[nodiscard]] std::size_t header_count(std::string_view name) const;
  // The target's path, without the query.
  [[nodiscard]] std::string_view path() const;
};

inline constexpr std::size_t kMaxHeaderFields = 100;

// `head` is everything before the blank line that ends it. None when it is not a well-formed
// HTTP/1.0 or HTTP/1.1 request head with an origin-form target ("/…").
std::optional<RequestHead> parse_request_head(std::string_view head);

// How far a head has arrived in the bytes read so far.
struct HeadScan {
  enum class State {
    NeedMore,   // no end yet, and the head may still end within its limit
    Complete,   // the head is input[0, end), followed by the blank line
    TooLarge,   // the head is longer than its limit, whether or not its end has come
    Malformed,  // a line ended by a bare line feed ends the head: read differently by others
  };
  State state = State::NeedMore;
  std::size_t end = 0;  // for Complete
};

// Looks for the end of the head in `input`, which holds everything read of the request so far;
// `scanned` bytes of it were looked at before, without an end. The head (everything before its
// blank line) may be `max_head_bytes` long: the verdict is the same however its bytes were cut
// into reads.
HeadScan scan_request_head(std::string_view input, std::size_t scanned, std::size_t max_head_bytes);

struct BodyFraming {
  enum class Kind { None, Length, Chunked };
  Kind kind = Kind::None;
  std::uint64_t length = 0;  // for Length
};

// The body's framing, or none when the head frames it ambiguously or in a way this server does not
// read: Content-Length given twice or not a plain decimal number, a Transfer-Encoding other than
// "chunked", or both fields at once (a request-smuggling pattern).
std::optional<BodyFraming> body_framing(const RequestHead& head);

// Whether the connection may carry another request after this one.
bool keeps_connection(const RequestHead& head);

// Whether the client waits for "100 Continue" before it sends the body (HTTP/1.1 only: an
// HTTP/1.0 client knows no interim answers).
bool expects_continue(const RequestHead& head);

}  // namespace zelqor::bridge
