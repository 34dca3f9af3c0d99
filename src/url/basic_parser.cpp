/*
 * Turns a URL string into a UrlRecord with a state machine that has one method per state and a
 * shared buffer. parse_url trims C0 controls and spaces from both ends, drops tabs and newlines,
 * and starts at SchemeStart with an optional base record. parse_url_part only drops tabs and
 * newlines and starts at a given state, without a base, so that a setter can rewrite one part of
 * an existing record in place. run calls step for the byte under the pointer and then advances it.
 * A state steps back by decrementing the pointer so its successor re-reads the same byte, and
 * several states take a whole run of bytes and leave the pointer on the last byte taken.
 */
#include "url/basic_parser.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "url/ascii.hpp"
#include "url/host_parser.hpp"
#include "url/percent_encoding.hpp"

namespace zelqor::url {
namespace {

// current() returns this outside the input; real bytes are read as unsigned 0 to 255, so they can
// never equal it.
constexpr int kEof = -1;

// The cast keeps bytes 0x80 and above from reading as negative and being counted as controls.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Path bytes copied as they are: neither encoded nor a possible segment end.
constexpr std::array<bool, 256> kPlainPathBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0; byte < 256; ++byte) {
    // Any byte in kPathSet takes the slow branch of path(), where it is either tested as a
    // delimiter or encoded; slashes are kept out because either one can end a segment.
    plain[static_cast<std::size_t>(byte)] =
        !kPathSet.contains(static_cast<unsigned char>(byte)) && byte != '/' && byte != '\\';
  }
  return plain;
}();
// Indexing through unsigned char maps negative chars to entries 128 to 255.
bool is_plain_path_byte(char c) { return kPlainPathBytes[static_cast<unsigned char>(c)]; }

// Bytes the authority and host states must look at one by one.
bool is_authority_stop(char c) { return c == '@' || c == '/' || c == '?' || c == '#' || c == '\\'; }
// ':' and the brackets are added so that host() sees the port separator and each IPv6 bracket one
// at a time.
bool is_host_stop(char c) { return c == ':' || c == '[' || c == ']' || is_authority_stop(c); }

bool is_scheme_byte(char c) { return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.'; }

bool is_windows_drive_letter(std::string_view text) {
  // Exactly two bytes, such as "C:" or "c|".
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// True for "C:" alone or a drive letter followed by '/', '\\', '?' or '#'; for example "C:/x"
// qualifies but "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) {
    return false;
  }
  if (text.size() == 2) {
    return true;
  }
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool is_single_dot_segment(std::string_view segment) {
  // The case-insensitive compare makes "%2E" count as well as "%2e".
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

ParseOutcome failure(ParseError::Code code) { return {ParseStatus::Failed, ParseError{code}}; }
ParseOutcome failure(const ParseError& error) { return {ParseStatus::Failed, error}; }
// A refusal always carries the EmptyHost code; callers tell it apart by its Refused status.
ParseOutcome refused() { return {ParseStatus::Refused, ParseError{ParseError::Code::EmptyHost}}; }
ParseOutcome completed() { return {}; }

// The state machine over one input. `pointer_` is signed because some steps step back before
// the first byte and the loop then steps forward again.
class BasicParser {
 public:
  // The record is written in place through url; base may be null, and the start state is the
  // override when one is given.
  BasicParser(std::string_view input, const UrlRecordView* base, UrlRecord& url,
              std::optional<ParserState> state_override)
      : input_(input),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(ParserState::SchemeStart)) {}

  // The loop ends after the step at pointer == size, where the state saw kEof. A state that steps
  // back at the end sees kEof again in its new state, because the increment returns the pointer to
  // size.
  ParseOutcome run() {
    for (;;) {
      const ParseOutcome outcome = step();
      if (outcome.status != ParseStatus::Completed || finished_) {
        return outcome;
      }
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) {
        return outcome;
      }
      ++pointer_;
    }
  }

 private:
  [[nodiscard]] int current() const {
    return pointer_ >= 0 && pointer_ < static_cast<std::ptrdiff_t>(input_.size())
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
               : kEof;
  }
  // The input after the current code point.
  [[nodiscard]] std::string_view remaining() const {
    // At pointer -1 this gives the whole input.
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? input_.substr(next) : std::string_view();
  }
  // The input from the current code point on.
  [[nodiscard]] std::string_view rest_from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here < input_.size() ? input_.substr(here) : std::string_view();
  }
  [[nodiscard]] bool has_override() const { return override_.has_value(); }
  [[nodiscard]] bool is_special_backslash(int c) const { return c == '\\' && url_.is_special(); }

  // Marks the run as finished successfully (a setter that has set its part).
  ParseOutcome finish() {
    // Makes run return at once, even when input is left, so a setter stops after its own part.
    finished_ = true;
    return completed();
  }

  // A file path that is only a normalized drive letter keeps it: ".." against ["C:"] leaves
  // ["C:"].
  void shorten_path() {
    if (url_.scheme == "file" && url_.has_single_path_segment() &&
        is_normalized_windows_drive_letter(url_.first_path_segment())) {
      return;
    }
    url_.remove_last_path_segment();
  }

  ParseOutcome step() {
    const int c = current();
    switch (state_) {
      case ParserState::SchemeStart: return scheme_start(c);
      case ParserState::Scheme: return scheme(c);
      case ParserState::NoScheme: return no_scheme(c);
      case ParserState::SpecialRelativeOrAuthority: return special_relative_or_authority(c);
      case ParserState::PathOrAuthority: return path_or_authority(c);
      case ParserState::Relative: return relative(c);
      case ParserState::RelativeSlash: return relative_slash(c);
      case ParserState::SpecialAuthoritySlashes: return special_authority_slashes(c);
      case ParserState::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes(c);
      case ParserState::Authority: return authority(c);
      case ParserState::Host:
      // Host and Hostname share one method; host() checks the override to refuse a port for
      // Hostname.
      case ParserState::Hostname: return host(c);
      case ParserState::Port: return port(c);
      case ParserState::File: return file(c);
      case ParserState::FileSlash: return file_slash(c);
      case ParserState::FileHost: return file_host(c);
      case ParserState::PathStart: return path_start(c);
      case ParserState::Path: return path(c);
      case ParserState::OpaquePath: return opaque_path(c);
      case ParserState::Query: return query(c);
      case ParserState::Fragment: return fragment(c);
    }
    return completed();
  }

  ParseOutcome scheme_start(int c) {
    if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
      // Scheme bytes are lowercased as they are buffered, so "HTTP:" yields the scheme "http".
      buffer_.push_back(ascii_lower(static_cast<char>(c)));
      state_ = ParserState::Scheme;
    } else if (!has_override()) {
      state_ = ParserState::NoScheme;
      // Stepping back lets NoScheme re-read this byte.
      --pointer_;
    } else {
      return refused();
    }
    return completed();
  }

  ParseOutcome scheme(int c) {
    if (c != kEof && is_scheme_byte(static_cast<char>(c))) {
      // Take the rest of the scheme in one go.
      buffer_.push_back(ascii_lower(static_cast<char>(c)));
      const std::string_view rest = remaining();
      std::size_t length = 0;
      while (length < rest.size() && is_scheme_byte(rest[length])) {
        buffer_.push_back(ascii_lower(rest[length]));
        ++length;
      }
      // The pointer lands on the last scheme byte, so the next step sees whatever ends the scheme,
      // such as ':'.
      pointer_ += static_cast<std::ptrdiff_t>(length);
      return completed();
    }
    if (c == ':') {
      if (has_override()) {
        // A setter may not switch between special and non-special schemes, may not make a file URL
        // that has credentials or a port, and may not leave a file URL whose host is empty.
        if (url_.is_special() != is_special_scheme(buffer_)) return refused();
        if ((url_.includes_credentials() || url_.port) && buffer_ == "file") return refused();
        if (url_.scheme == "file" && url_.host && url_.host->empty()) return refused();
      }
      url_.scheme = std::move(buffer_);
      buffer_.clear();
      if (has_override()) {
        // After a scheme change, a port equal to the new default is dropped: https with port 443
        // ends with no port.
        if (url_.port && url_.port == default_port_of(url_.scheme)) {
          url_.port.reset();
        }
        return finish();
      }
      if (url_.scheme == "file") {
        state_ = ParserState::File;
      } else if (url_.is_special() && base_ != nullptr && base_->scheme == url_.scheme) {
        state_ = ParserState::SpecialRelativeOrAuthority;
      } else if (url_.is_special()) {
        state_ = ParserState::SpecialAuthoritySlashes;
      } else if (remaining().starts_with('/')) {
        state_ = ParserState::PathOrAuthority;
        ++pointer_;
      } else {
        url_.path.clear();
        url_.opaque_path = true;
        state_ = ParserState::OpaquePath;
      }
      return completed();
    }
    if (!has_override()) {
      buffer_.clear();
      state_ = ParserState::NoScheme;
      // Not a scheme after all: run's increment brings the pointer to 0, so NoScheme reparses from
      // the first byte, as for "a b".
      pointer_ = -1;
      return completed();
    }
    return refused();
  }

  ParseOutcome no_scheme(int c) {
    if (base_ == nullptr) {
      return failure(ParseError::Code::RelativeUrlWithoutBase);
    }
    // Against an opaque base only a fragment is accepted, for example "#x" against "mailto:a",
    // which copies the base's path and query.
    if (base_->opaque_path && c != '#') {
      return failure(ParseError::Code::RelativeUrlWithCannotBeABaseBase);
    }
    if (base_->opaque_path) {
      url_.scheme = base_->scheme;
      url_.path = base_->path;
      url_.opaque_path = true;
      url_.query = base_->query;
      url_.fragment.emplace();
      state_ = ParserState::Fragment;
    } else {
      // The byte is stepped back so that Relative or File re-reads it.
      state_ = base_->scheme != "file" ? ParserState::Relative : ParserState::File;
      --pointer_;
    }
    return completed();
  }

  ParseOutcome special_relative_or_authority(int c) {
    // With "//" the second slash is skipped here; otherwise Relative re-reads the byte.
    if (c == '/' && remaining().starts_with('/')) {
      state_ = ParserState::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = ParserState::Relative;
      --pointer_;
    }
    return completed();
  }

  ParseOutcome path_or_authority(int c) {
    if (c == '/') {
      state_ = ParserState::Authority;
    } else {
      state_ = ParserState::Path;
      --pointer_;
    }
    return completed();
  }

  void copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  ParseOutcome relative(int c) {
    url_.scheme = base_->scheme;
    if (c == '/' || is_special_backslash(c)) {
      state_ = ParserState::RelativeSlash;
      return completed();
    }
    copy_base_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query.emplace();
      state_ = ParserState::Query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = ParserState::Fragment;
    } else if (c != kEof) {
      url_.query.reset();
      shorten_path();
      state_ = ParserState::Path;
      --pointer_;
    }
    return completed();
  }

  ParseOutcome relative_slash(int c) {
    if (url_.is_special() && (c == '/' || c == '\\')) {
      state_ = ParserState::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      state_ = ParserState::Authority;
    } else {
      copy_base_authority();
      state_ = ParserState::Path;
      --pointer_;
    }
    return completed();
  }

  // When the "//" is missing, as in "http:h", stepping back lets the next state take over with the
  // first host byte.
  ParseOutcome special_authority_slashes(int c) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
    if (c == '/' && remaining().starts_with('/')) {
      ++pointer_;
    } else {
      --pointer_;
    }
    return completed();
  }

  // Skips any run of '/' and '\\' before the authority.
  ParseOutcome special_authority_ignore_slashes(int c) {
    if (c != '/' && c != '\\') {
      state_ = ParserState::Authority;
      --pointer_;
    }
    return completed();
  }

  ParseOutcome authority(int c) {
    if (c == '@') {
      // The earlier '@' is no longer in the buffer, so it is restored as "%40": "a:b@c@h" gives
      // username a and password "b%40c", since password_token_seen_ lasts for the whole authority.
      if (at_sign_seen_) {
        buffer_.insert(0, "%40");
      }
      at_sign_seen_ = true;
      std::size_t pos = 0;
      while (pos < buffer_.size()) {
        if (buffer_[pos] == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          ++pos;
          continue;
        }
        std::string& target = password_token_seen_ ? url_.password : url_.username;
        pos += append_encoded_code_point(target, buffer_, pos, kUserinfoSet);
      }
      buffer_.clear();
      return completed();
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
      if (at_sign_seen_ && buffer_.empty()) {
        return failure(ParseError::Code::EmptyHost);
      }
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = ParserState::Host;
      return completed();
    }
    append_run(c, is_authority_stop);
    return completed();
  }

  ParseOutcome host(int c) {
    if (has_override() && url_.scheme == "file") {
      // A file URL's host set through a setter is handled by FileHost, so that "localhost" becomes
      // the empty host.
      --pointer_;
      state_ = ParserState::FileHost;
      return completed();
    }
    // Colons inside brackets belong to an IPv6 address, so "[::1]:80" splits only at the colon
    // after ']'.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) {
        return failure(ParseError::Code::EmptyHost);
      }
      if (override_ == ParserState::Hostname) {
        return refused();
      }
      // The flag asks parse_host for the form used by non-special schemes.
      auto parsed = parse_host(buffer_, !url_.is_special());
      if (!parsed) {
        return failure(parsed.error());
      }
      url_.host = std::move(parsed).value();
      buffer_.clear();
      state_ = ParserState::Port;
      return completed();
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
      // PathStart re-reads the delimiter.
      --pointer_;
      if (url_.is_special() && buffer_.empty()) {
        return failure(ParseError::Code::EmptyHost);
      }
      // A setter may not empty the host while credentials or a port remain.
      if (has_override() && buffer_.empty() && (url_.includes_credentials() || url_.port)) {
        return refused();
      }
      auto parsed = parse_host(buffer_, !url_.is_special());
      if (!parsed) {
        return failure(parsed.error());
      }
      url_.host = std::move(parsed).value();
      buffer_.clear();
      state_ = ParserState::PathStart;
      if (has_override()) {
        return finish();
      }
      return completed();
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    append_run(c, is_host_stop);
    return completed();
  }

  // Appends the current byte and every following byte up to a stop byte (or the end) to the
  // buffer, leaving the pointer on the last byte taken. The state sees each stop byte itself.
  template <typename IsStop>
  void append_run(int c, IsStop is_stop) {
    // The pointer ends on the last byte taken, so run's increment moves it onto the stop byte and
    // the state checks that byte itself.
    buffer_.push_back(static_cast<char>(c));
    const std::string_view rest = remaining();
    std::size_t length = 0;
    while (length < rest.size() && !is_stop(rest[length])) {
      ++length;
    }
    buffer_.append(rest.substr(0, length));
    pointer_ += static_cast<std::ptrdiff_t>(length);
  }

  ParseOutcome port(int c) {
    if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
      // Once the value exceeds 65535 it stops growing; a long digit run cannot overflow and still
      // fails below. For "70000", 7000 becomes 70000 and then stays there.
      if (port_value_ <= 0xFFFF) {
        port_value_ = port_value_ * 10 + static_cast<std::uint32_t>(c - '0');
      }
      port_digits_ = true;
      return completed();
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c) || has_override()) {
      if (port_digits_) {
        if (port_value_ > 0xFFFF) {
          return failure(ParseError::Code::InvalidPort);
        }
        const auto value = static_cast<std::uint16_t>(port_value_);
        if (default_port_of(url_.scheme) == value) {
          url_.port.reset();
        } else {
          url_.port = value;
        }
        port_digits_ = false;
        port_value_ = 0;
        if (has_override()) {
          return finish();
        }
      }
      if (has_override()) {
        // A setter's port text without digits; the host setter keeps the host it already took.
        return failure(ParseError::Code::InvalidPort);
      }
      state_ = ParserState::PathStart;
      --pointer_;
      return completed();
    }
    return failure(ParseError::Code::InvalidPort);
  }

  ParseOutcome file(int c) {
    url_.scheme = "file";
    // The host starts empty and is replaced only when a file base supplies one.
    url_.host.emplace();
    if (c == '/' || c == '\\') {
      state_ = ParserState::FileSlash;
      return completed();
    }
    if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query.emplace();
        state_ = ParserState::Query;
      } else if (c == '#') {
        url_.fragment.emplace();
        state_ = ParserState::Fragment;
      } else if (c != kEof) {
        url_.query.reset();
        if (!starts_with_windows_drive_letter(rest_from_pointer())) {
          shorten_path();
        } else {
          url_.path.clear();
        }
        state_ = ParserState::Path;
        --pointer_;
      }
      return completed();
    }
    // With no file base the byte is reparsed as the first byte of the path.
    state_ = ParserState::Path;
    --pointer_;
    return completed();
  }

  ParseOutcome file_slash(int c) {
    if (c == '/' || c == '\\') {
      state_ = ParserState::FileHost;
      return completed();
    }
    if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(rest_from_pointer()) &&
          is_normalized_windows_drive_letter(base_->first_path_segment())) {
        url_.append_path_segment(base_->first_path_segment());
      }
    }
    state_ = ParserState::Path;
    --pointer_;
    return completed();
  }

  ParseOutcome file_host(int c) {
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
      --pointer_;
      // The buffer is left untouched here, so Path takes "C:" as the first segment when it reaches
      // the next delimiter.
      if (!has_override() && is_windows_drive_letter(buffer_)) {
        // "file://C:/" keeps the drive letter as the first path segment.
        state_ = ParserState::Path;
        return completed();
      }
      if (buffer_.empty()) {
        url_.host.emplace();
        if (has_override()) {
          return finish();
        }
        state_ = ParserState::PathStart;
        return completed();
      }
      auto parsed = parse_host(buffer_, !url_.is_special());
      if (!parsed) {
        return failure(parsed.error());
      }
      std::string host = std::move(parsed).value();
      // The host "localhost" is stored as the empty host.
      if (host == "localhost") {
        host.clear();
      }
      url_.host = std::move(host);
      if (has_override()) {
        return finish();
      }
      buffer_.clear();
      state_ = ParserState::PathStart;
      return completed();
    }
    buffer_.push_back(static_cast<char>(c));
    return completed();
  }

  ParseOutcome path_start(int c) {
    if (url_.is_special()) {
      state_ = ParserState::Path;
      // For special schemes a leading '/' or '\\' is consumed here; any other byte is re-read by
      // Path.
      if (c != '/' && c != '\\') {
        --pointer_;
      }
    } else if (!has_override() && c == '?') {
      url_.query.emplace();
      state_ = ParserState::Query;
    } else if (!has_override() && c == '#') {
      url_.fragment.emplace();
      state_ = ParserState::Fragment;
    } else if (c != kEof) {
      state_ = ParserState::Path;
      if (c != '/') {
        --pointer_;
      }
    } else if (has_override() && !url_.host) {
      // A setter that reaches the end with no host gets one empty segment.
      url_.append_path_segment("");
    }
    return completed();
  }

  ParseOutcome path(int c) {
    const bool slash = c == '/' || is_special_backslash(c);
    // A delimiter ends the buffered segment. ".." removes the last segment and, unless a slash
    // follows, adds an empty one, so "/a/.." ends with "/"; a lone "." adds an empty segment only
    // when no slash follows.
    if (c == kEof || slash || (!has_override() && (c == '?' || c == '#'))) {
      if (is_double_dot_segment(buffer_)) {
        shorten_path();
        if (!slash) {
          url_.append_path_segment("");
        }
      } else if (is_single_dot_segment(buffer_) && !slash) {
        url_.append_path_segment("");
      } else if (!is_single_dot_segment(buffer_)) {
        // Only the first segment of a file path is normalized, so "C|" is stored as "C:".
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        url_.append_path_segment(buffer_);
      }
      buffer_.clear();
      if (c == '?') {
        url_.query.emplace();
        state_ = ParserState::Query;
      } else if (c == '#') {
        url_.fragment.emplace();
        state_ = ParserState::Fragment;
      }
      return completed();
    }
    // Take the whole segment up to the next delimiter at once, copying plain runs in bulk.
    const std::string_view rest = rest_from_pointer();
    const bool special = url_.is_special();
    std::size_t pos = 0;
    while (pos < rest.size()) {
      std::size_t plain_end = pos;
      while (plain_end < rest.size() && is_plain_path_byte(rest[plain_end])) {
        ++plain_end;
      }
      buffer_.append(rest.substr(pos, plain_end - pos));
      pos = plain_end;
      if (pos == rest.size()) {
        break;
      }
      const char here = rest[pos];
      if (here == '/' || (here == '\\' && special) ||
          (!has_override() && (here == '?' || here == '#'))) {
        break;
      }
      if (here == '\\') {
        buffer_.push_back(here);  // an ordinary byte in non-special paths
        ++pos;
      } else {
        pos += append_encoded_code_point(buffer_, rest, pos, kPathSet);
      }
    }
    // Leaves the pointer on the last byte taken, so the next step sees the delimiter or the end.
    pointer_ += static_cast<std::ptrdiff_t>(pos) - 1;
    return completed();
  }

  ParseOutcome opaque_path(int c) {
    if (c == '?') {
      url_.query.emplace();
      state_ = ParserState::Query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = ParserState::Fragment;
    } else if (c == ' ') {
      // A space just before the query or fragment is encoded so that it survives as the end
      // of the path.
      const std::string_view next = remaining();
      url_.path.append(next.starts_with('?') || next.starts_with('#') ? "%20" : " ");
    } else if (c != kEof) {
      const auto here = static_cast<std::size_t>(pointer_);
      // append_encoded_code_point returns the number of input bytes it consumed, so a multi-byte
      // sequence is skipped as one unit.
      pointer_ += static_cast<std::ptrdiff_t>(
                      append_encoded_code_point(url_.path, input_, here, kC0ControlSet)) - 1;
    }
    return completed();
  }

  ParseOutcome query(int c) {
    // Each state shown here engages url_.query before entering Query; the dereference below needs
    // it to hold a value.
    if ((!has_override() && c == '#') || c == kEof) {
      if (c == '#') {
        url_.fragment.emplace();
        state_ = ParserState::Fragment;
      }
      return completed();
    }
    const std::string_view rest = rest_from_pointer();
    // A setter takes '#' as query text; otherwise the copy stops before it, and find's npos is
    // clamped to the size.
    const std::size_t end = has_override() ? rest.size() : std::min(rest.find('#'), rest.size());
    append_encoded(*url_.query, rest.substr(0, end), url_.is_special() ? kSpecialQuerySet : kQuerySet);
    // end is at least 1 because the current byte is not '#'.
    pointer_ += static_cast<std::ptrdiff_t>(end) - 1;
    return completed();
  }

  ParseOutcome fragment(int c) {
    if (c != kEof) {
      // The fragment takes all remaining input; the pointer moves to the last byte, so the next
      // step sees kEof.
      append_encoded(*url_.fragment, rest_from_pointer(), kFragmentSet);
      pointer_ = static_cast<std::ptrdiff_t>(input_.size()) - 1;
    }
    return completed();
  }

  std::string_view input_;
  const UrlRecordView* base_;
  UrlRecord& url_;
  std::optional<ParserState> override_;
  ParserState state_;
  // Shared by the states in turn: scheme text, authority text, host text and the current path
  // segment.
  std::string buffer_;
  std::ptrdiff_t pointer_ = 0;
  // Accumulates the port digits; port_digits_ tells "h:" with no digits apart from "h:0".
  std::uint32_t port_value_ = 0;
  bool port_digits_ = false;
  // These flags last for the whole parse, which is what lets a later '@' see the earlier one.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool finished_ = false;
};

// The input without the bytes the parser ignores. Copies only when there is something to drop.
std::string_view without_tabs_and_newlines(std::string_view input, std::string& storage) {
  // Branch-free so that the scan over every byte vectorises.
  bool found = false;
  // Bitwise ORs with no early exit, so a single pass checks every byte.
  for (char c : input) {
    found |= (c == '\t') | (c == '\n') | (c == '\r');
  }
  if (!found) {
    return input;
  }
  // The input size is an upper bound on the filtered length.
  storage.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) {
      storage.push_back(c);
    }
  }
  return storage;
}

}  // namespace

ParseOutcome parse_url(std::string_view input, const UrlRecordView* base, UrlRecord& url) {
  // Only the full parse trims; parse_url_part passes setter text through with only tabs and
  // newlines dropped.
  while (!input.empty() && is_c0_control_or_space(input.front())) {
    input.remove_prefix(1);
  }
  while (!input.empty() && is_c0_control_or_space(input.back())) {
    input.remove_suffix(1);
  }
  // storage must outlive run, because the view handed to the parser may point into it.
  std::string storage;
  return BasicParser(without_tabs_and_newlines(input, storage), base, url, std::nullopt).run();
}

// A setter parse runs without a base and writes straight into the caller's record.
ParseOutcome parse_url_part(std::string_view input, UrlRecord& url, ParserState state_override) {
  std::string storage;
  return BasicParser(without_tabs_and_newlines(input, storage), nullptr, url, state_override).run();
}

}  // namespace zelqor::url
