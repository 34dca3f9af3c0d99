/*
 * Reads the sign-in settings from an auth.json file and decides whether they are complete enough
 * to use. load_auth_config picks the file (the resource directory first, then an optional
 * development fallback), reads it whole as UTF-8 and parses it with a JSON reader that maps six
 * string fields onto AuthConfig. is_auth_configured then checks the values, above all that the
 * redirect URI points to the local callback listener.
 */
#include "auth/auth_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "auth/callback_address.hpp"
#include "base/json_reader.hpp"
#include "base/os_error.hpp"
#include "base/text.hpp"
#include "url/url.hpp"

namespace zelqor::auth {
namespace {

// Maps each JSON key to its AuthConfig member, all read as strings.
const auto kAuthConfigReader = json::record<AuthConfig>(
    "struct AuthConfig", json::field("cognito_region", &AuthConfig::cognito_region, json::string),
    json::field("cognito_user_pool_id", &AuthConfig::cognito_user_pool_id, json::string),
    json::field("cognito_client_id", &AuthConfig::cognito_client_id, json::string),
    json::field("cognito_domain", &AuthConfig::cognito_domain, json::string),
    json::field("api_base_url", &AuthConfig::api_base_url, json::string),
    json::field("redirect_uri", &AuthConfig::redirect_uri, json::string));

// Any occurrence of the placeholder marker counts, not only a whole-value match.
bool holds_placeholder(std::string_view value) { return value.find(kPlaceholder) != std::string_view::npos; }
bool is_blank(std::string_view value) { return text::trim(value).empty(); }
bool is_absolute_url(std::string_view value) { return url::Url::parse(value).ok(); }

// The browser must come back to exactly where the listener waits: plain http (the listener speaks
// no TLS), a loopback host (never reachable from the network) and a port written out (with none,
// the browser would go to port 80 while the listener binds its own default).
bool redirect_reaches_listener(std::string_view redirect_uri) {
  // Rejects a value that does not parse as a URL before any part is read.
  auto redirect = url::Url::parse(redirect_uri);
  return redirect.ok() && redirect->scheme() == "http" && redirect->has_host() && !redirect->host().empty() &&
         is_loopback_host(redirect->host()) && redirect->port().has_value();
}

// Only asks whether stat succeeds, so a directory or an unreadable file still counts as found and
// fails later at the read.
bool metadata_available(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The error text comes from errno right after open fails.
  if (fd < 0) return fail(os_error_text(errno));
  std::string content;
  std::array<char, 8192> buffer{};
  for (;;) {
    // Reads in 8 KiB chunks until read returns 0 at end of file.
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0) {
      // A read cut short by a signal is retried rather than treated as an error.
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      const int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    if (count == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  // Lossy decoding replaces bad sequences, so any difference from the raw bytes means the file was
  // not valid UTF-8.
  if (text::decode_utf8_lossy(content) != content) return fail(std::string("stream did not contain valid UTF-8"));
  return content;
}

}  // namespace

// Parses text already in memory; it does not touch the file system.
json::ReadResult<AuthConfig> read_auth_config(std::string_view text) { return json::read_text(text, kAuthConfigReader); }

// Checks run in order and the first failing one returns false. cognito_region is never consulted.
bool is_auth_configured(const AuthConfig& config) {
  if (holds_placeholder(config.cognito_user_pool_id) || is_blank(config.cognito_user_pool_id)) return false;
  if (holds_placeholder(config.cognito_client_id) || is_blank(config.cognito_client_id)) return false;
  // The domain is only checked for being blank, not for the placeholder.
  if (is_blank(config.cognito_domain)) return false;
  if (holds_placeholder(config.api_base_url) || !is_absolute_url(config.api_base_url)) return false;
  if (!is_absolute_url(config.redirect_uri)) return false;
  return redirect_reaches_listener(config.redirect_uri);
}

// Release builds get no fallback; debug builds get a relative path, resolved against the working
// directory.
std::optional<std::filesystem::path> default_development_fallback() {
#ifdef NDEBUG
  return std::nullopt;
#else
  return std::filesystem::path("resources") / "auth.json";
#endif
}

// An empty resource directory skips the first candidate and goes straight to the fallback.
Result<AuthConfig, std::string> load_auth_config(const AuthConfigLocation& location) {
  std::optional<std::filesystem::path> file;
  if (!location.resource_dir.empty()) {
    const std::filesystem::path candidate = location.resource_dir / "auth.json";
    if (metadata_available(candidate)) file = candidate;
  }
  // The fallback is tried only when the resource directory gave no file.
  if (!file && location.development_fallback && metadata_available(*location.development_fallback)) {
    file = *location.development_fallback;
  }
  if (!file) return fail(std::string("auth.json configuration not found"));

  // Once a file is found, a failure to read it is final: no other file is tried.
  const std::string content = ZQ_TRY(read_whole_file(*file));
  auto config = read_auth_config(content);
  // The parser's error text becomes the load failure, so JSON errors and read errors both reach
  // the caller as plain text.
  if (!config.ok()) return fail(config.error().text());
  return std::move(config).value();
}

}  // namespace zelqor::auth
