#include "bridge/http_request.hpp"

#include <algorithm>
#include <charconv>

#include "base/ascii_case.hpp"

namespace zelqor::bridge {
namespace {

// RFC 9110 token characters: field names and methods.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Field values may hold visible bytes, blanks and tabs (and bytes above 0x7f), never controls.
bool is_field_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

// A request target in origin form: "/" followed by visible ASCII.
bool is_origin_form(std::string_view target) {
  if (!target.starts_with('/')) return false;
  return std::all_of(target.begin(), target.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f;
  });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.size() > 19) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
  for (const HttpHeader& field : headers) {
    if (equals_ignoring_ascii_case(field.name, name)) return std::string_view(field.value);
  }
  return std::nullopt;
}

std::size_t RequestHead::header_count(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](const HttpHeader& field) {
    return equals_ignoring_ascii_case(field.name, name);
  }));
}

std::string_view RequestHead::path() const {
  const std::string_view whole = target;
  return whole.substr(0, whole.find('?'));
}

std::optional<RequestHead> parse_request_head(std::string_view head) {
  RequestHead request;
  const std::size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const std::size_t first_space = request_line.find(' ');
  if (first_space == std::string_view::npos) return std::nullopt;
  const std::size_t second_space = request_line.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) return std::nullopt;
  const std::string_view method = request_line.substr(0, first_space);
  const std::string_view target = request_line.substr(first_space + 1, second_space - first_space - 1);
  const std::string_view version = request_line.substr(second_space + 1);
  if (!is_token(method) || !is_origin_form(target)) return std::nullopt;
  if (version == "HTTP/1.1") {
    request.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    request.minor_version = 0;
  } else {
    return std::nullopt;
  }
  request.method = std::string(method);
  request.target = std::string(target);

  std::size_t position = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (position < head.size()) {
    std::size_t end = head.find("\r\n", position);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(position, end - position);
    position = end + 2;
    // A line break inside a field (a bare CR or LF) or a folded continuation line is refused:
    // read differently by different servers, both are ways to smuggle a field past a check.
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (!is_token(name) || !is_field_value(value)) return std::nullopt;
    if (request.headers.size() == kMaxHeaderFields) return std::nullopt;
    request.headers.push_back(HttpHeader{std::string(name), std::string(value)});
  }
  return request;
}

HeadScan scan_request_head(std::string_view input, std::size_t scanned, std::size_t max_head_bytes) {
  constexpr std::string_view kEnd = "\r\n\r\n";
  // An end may begin in the last bytes looked at before.
  const std::size_t from = scanned >= kEnd.size() - 1 ? scanned - (kEnd.size() - 1) : 0;
  const std::size_t end = input.find(kEnd, from);
  // A head ended by bare line feeds is refused rather than waited on until its time-out.
  const std::size_t bare_end = input.find("\n\n", from);
  if (bare_end != std::string_view::npos && (end == std::string_view::npos || bare_end < end)) {
    return {HeadScan::State::Malformed};
  }
  if (end != std::string_view::npos) {
    if (end > max_head_bytes) return {HeadScan::State::TooLarge};
    return {HeadScan::State::Complete, end};
  }
  // A head within the limit ends by max_head_bytes plus its blank line: until that many bytes are
  // here, the first bytes of the blank line may be all that has come of it.
  if (input.size() >= max_head_bytes + kEnd.size()) return {HeadScan::State::TooLarge};
  return {HeadScan::State::NeedMore};
}

std::optional<BodyFraming> body_framing(const RequestHead& head) {
  const std::size_t lengths = head.header_count("Content-Length");
  const std::size_t encodings = head.header_count("Transfer-Encoding");
  if (lengths > 1 || encodings > 1 || (lengths == 1 && encodings == 1)) return std::nullopt;
  if (encodings == 1) {
    if (!equals_ignoring_ascii_case(*head.header("Transfer-Encoding"), "chunked")) return std::nullopt;
    return BodyFraming{BodyFraming::Kind::Chunked, 0};
  }
  if (lengths == 1) {
    const auto length = decimal(*head.header("Content-Length"));
    if (!length) return std::nullopt;
    if (*length == 0) return BodyFraming{};
    return BodyFraming{BodyFraming::Kind::Length, *length};
  }
  return BodyFraming{};
}

bool keeps_connection(const RequestHead& head) {
  if (head.minor_version == 0) return false;
  // Connection is a list of options ("keep-alive, close"), possibly over several fields.
  for (const HttpHeader& field : head.headers) {
    if (!equals_ignoring_ascii_case(field.name, "Connection")) continue;
    std::string_view options = field.value;
    while (!options.empty()) {
      const std::size_t comma = options.find(',');
      if (equals_ignoring_ascii_case(trim_blanks(options.substr(0, comma)), "close")) return false;
      options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
    }
  }
  return true;
}

bool expects_continue(const RequestHead& head) {
  const auto expect = head.header("Expect");
  return head.minor_version == 1 && expect && equals_ignoring_ascii_case(*expect, "100-continue");
}

}  // namespace zelqor::bridge
