#pragma once

// The parts of a URL while it is being parsed or changed by a setter, each as its own text. The
// path is kept serialised: an opaque path as written, otherwise "/" before every segment, so the
// empty text is the empty segment list and "/" is the list of one empty segment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelqor::url {

// The default port of a special scheme, or nothing (also for "file", which has none).
constexpr std::optional<std::uint16_t> default_port_of(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

constexpr bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port_of(scheme).has_value();
}

// The first segment of a serialised list path (without its "/"); empty when there is none.
constexpr std::string_view first_segment_of(std::string_view path) {
  if (path.empty()) return {};
  const std::string_view rest = path.substr(1);
  return rest.substr(0, rest.find('/'));
}

// The parts of an existing URL, read in place: what a reference resolves against.
struct UrlRecordView {
  std::string_view scheme;
  std::string_view username;
  std::string_view password;
  std::optional<std::string_view> host;
  std::optional<std::uint16_t> port;
  std::string_view path;
  bool opaque_path = false;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;

  [[nodiscard]] std::string_view first_path_segment() const { return first_segment_of(path); }
};

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised
  std::optional<std::uint16_t> port;
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  [[nodiscard]] bool is_special() const { return is_special_scheme(scheme); }
  [[nodiscard]] bool includes_credentials() const { return !username.empty() || !password.empty(); }
  [[nodiscard]] bool cannot_have_credentials_or_port() const {
    return !host || host->empty() || scheme == "file";
  }

  // The first path segment (without its "/"); empty when there is none.
  [[nodiscard]] std::string_view first_path_segment() const { return first_segment_of(path); }
  // Looks from the end, so that popping segment after segment stays linear in the path length.
  [[nodiscard]] bool has_single_path_segment() const { return !path.empty() && path.rfind('/') == 0; }
  void append_path_segment(std::string_view segment) {
    path.push_back('/');
    path.append(segment);
  }
  void remove_last_path_segment() {
    if (!path.empty()) path.erase(path.rfind('/'));
  }
};

}  // namespace zelqor::url
