#include "domain/domain_input.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "url/ascii.hpp"
#include "url/url.hpp"

namespace zelqor::domain {
namespace {

constexpr std::size_t kMinDomainBytes = 3;
constexpr std::size_t kMaxDomainBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;

// A name typed without a scheme: what stands before the first "/", then before the first ":",
// without trailing dots.
std::string_view bare_host(std::string_view text) {
  text = text.substr(0, text.find('/'));
  text = text.substr(0, text.find(':'));
  while (text.ends_with('.')) text.remove_suffix(1);
  return text;
}

bool is_valid_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelBytes) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) { return url::is_ascii_alphanumeric(c) || c == '-'; });
}

}  // namespace

bool is_valid_domain(std::string_view domain) {
  if (domain.size() < kMinDomainBytes || domain.size() > kMaxDomainBytes) return false;
  if (domain.front() == '.' || domain.back() == '.') return false;
  std::size_t labels = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = domain.find('.', start);
    if (!is_valid_label(domain.substr(start, dot - start))) return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

Result<std::string> normalize_domain_input(std::string_view input) {
  const std::string_view trimmed = text::trim(input);
  if (trimmed.empty()) return AppError::invalid_url(std::string(kEmptyInputMessage));

  std::string host;
  if (trimmed.find("://") != std::string_view::npos) {
    auto parsed = url::Url::parse(trimmed);
    // The host is taken as the parser wrote it: lower-case, in its ASCII form, a trailing dot kept.
    if (!parsed.ok() || parsed->host().empty()) return AppError::invalid_url(std::string(kBadUrlMessage));
    host = parsed->host();
  } else {
    host = bare_host(trimmed);
  }

  // Compared before lower-casing: a typed "WWW." stays part of the name.
  std::string_view name = host;
  while (name.starts_with("www.")) name.remove_prefix(4);
  std::string domain(text::trim(name));
  ascii_lowercase_in_place(domain);

  if (!is_valid_domain(domain)) return AppError::invalid_url(std::string(kBadDomainMessage));
  return domain;
}

}  // namespace zelqor::domain
