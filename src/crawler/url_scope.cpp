#include "crawler/url_scope.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "base/ascii_case.hpp"

namespace zelqor::crawler {
namespace {

constexpr std::string_view kWwwPrefix = "www.";

// Files a page crawl never fetches: images, media, fonts, documents, archives, data, code.
constexpr std::array<std::string_view, 33> kSkippedExtensions = {
    ".avif", ".css",  ".csv", ".doc",  ".docx", ".gif",  ".ico", ".jpeg", ".jpg",
    ".js",   ".json", ".m4a", ".mov",  ".mp3",  ".mp4",  ".pdf", ".png",  ".ppt",
    ".pptx", ".svg",  ".tar", ".tif",  ".tiff", ".txt",  ".wav", ".webm", ".webp",
    ".woff", ".woff2", ".xls", ".xlsx", ".xml",  ".zip"};

}  // namespace

bool has_skipped_extension(std::string_view path) {
  // Lower-cased once, so "/Report.PDF" ends with ".pdf" and is skipped.
  const std::string lowered = ascii_lowercase(path);
  for (std::string_view extension : kSkippedExtensions) {
    if (std::string_view(lowered).ends_with(extension)) {
      return true;
    }
  }
  return false;
}

url::Url site_root_url(const url::Url& url) {
  url::Url root = url;
  root.set_path("/");
  root.set_query(std::nullopt);
  root.set_fragment(std::nullopt);
  return root;
}

std::optional<url::Url> absolute_or_relative_url(std::string_view text, const url::Url& base) {
  // The absolute parse comes first, so a text that is already a full URL ignores base.
  if (auto absolute = url::Url::parse(text); absolute.ok()) return std::move(absolute).value();
  if (auto relative = url::Url::parse(text, &base); relative.ok()) return std::move(relative).value();
  return std::nullopt;
}

std::string url_to_string(const url::Url& url) { return url.href(); }

std::optional<std::string> site_host_key(const url::Url& url) {
  if (!url.has_host()) {
    return std::nullopt;
  }
  std::string_view host = url.host();
  while (host.starts_with(kWwwPrefix)) {
    host.remove_prefix(kWwwPrefix.size());
  }
  return ascii_lowercase(host);
}

bool same_site(const url::Url& a, const url::Url& b) {
  const std::optional<std::string> key_a = site_host_key(a);
  const std::optional<std::string> key_b = site_host_key(b);
  // Two URLs without a host are never the same site.
  return key_a && key_b && *key_a == *key_b;
}

std::optional<url::Url> normalize_crawl_url(url::Url candidate, const url::Url& site_root) {
  if (candidate.scheme() != "http" && candidate.scheme() != "https") {
    return std::nullopt;
  }
  if (!same_site(candidate, site_root)) {
    return std::nullopt;
  }
  // When the root has no port, the candidate's port is set to none as well.
  std::optional<std::string> root_port;
  if (site_root.port()) {
    root_port = std::to_string(*site_root.port());
  }
  // A setter that refuses the change drops the link rather than keeping it half-moved.
  if (!candidate.set_scheme(site_root.scheme()) || !candidate.set_host(site_root.host()) ||
      !candidate.set_port(root_port)) {
    return std::nullopt;
  }
  if (has_skipped_extension(candidate.path())) {
    return std::nullopt;
  }
  candidate.set_fragment(std::nullopt);
  candidate.set_query(std::nullopt);
  return candidate;
}

}  // namespace zelqor::crawler
