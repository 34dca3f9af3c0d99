/*
 * Checks the URL given for an audit and derives the key a run is filed under, so every site crawl
 * of one site shares its site root's key.
 */
#include "runs/audit_target.hpp"

#include <variant>

#include "base/text.hpp"
#include "crawler/url_limit.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::runs {

Result<url::Url> validate_audit_url(std::string_view text) {
  auto parsed = url::Url::parse(text::trim(text));
  // The parse error itself is dropped: the refusal carries the input exactly as sent, before
  // trimming.
  if (!parsed.ok()) return AppError::invalid_url(std::string(text));
  url::Url url = std::move(parsed).value();
  if ((url.scheme() != "http" && url.scheme() != "https") || !url.has_host()) {
    return AppError::invalid_url(std::string(kHttpOnlyMessage));
  }
  if (!url.username().empty() || !url.password().empty()) {
    return AppError::invalid_url(std::string(kCredentialsMessage));
  }
  // The fragment is removed before the length check, so it does not count toward the crawl's URL
  // limit.
  url.set_fragment(std::nullopt);
  if (!crawler::within_crawl_url_limit(url)) return AppError::invalid_url(std::string(kUrlTooLongMessage));
  return url;
}

std::string audit_target_key(const url::Url& url, const audit::AuditMode& mode) {
  if (std::holds_alternative<audit::AuditMode::SiteCrawl>(mode.kind)) {
    return crawler::url_to_string(crawler::site_root_url(url));
  }
  return crawler::url_to_string(url);
}

}  // namespace zelqor::runs
