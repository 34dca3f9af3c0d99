/*
 * Pulls the charset parameter out of a Content-Type value and compares charset labels loosely, so
 * a page's declared charset can be matched with its header's.
 */
#include "audit/charset_check.hpp"

#include <string>

#include "base/ascii_case.hpp"
#include "base/text.hpp"

namespace zelqor::audit {
namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

std::string_view strip_quotes(std::string_view value) {
  // Quotes are stripped from each end independently and repeatedly, so "\"utf-8'" also yields
  // utf-8.
  while (!value.empty() && is_quote(value.front())) {
    value.remove_prefix(1);
  }
  while (!value.empty() && is_quote(value.back())) {
    value.remove_suffix(1);
  }
  return value;
}

// Dropping every byte that is not an ASCII letter or digit reduces both "ISO-8859-1" and
// "iso_8859_1" to "iso88591".
std::string charset_key(std::string_view label) {
  std::string key;
  for (char c : label) {
    const char lower = ascii_lower(c);
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) key += lower;
  }
  return key;
}

}  // namespace

std::optional<std::string_view> content_type_charset(std::string_view content_type) {
  std::size_t start = content_type.find(';');  // the media type before it is skipped
  while (start != std::string_view::npos) {
    const std::size_t end = content_type.find(';', start + 1);
    const std::string_view parameter = content_type.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    // Start moves to the next semicolon before the checks, so each continue advances; after the
    // last parameter, end is npos and the loop ends.
    start = end;

    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    const std::string_view name = text::trim(parameter.substr(0, equals));
    if (ascii_lowercase(name) != "charset") {
      continue;
    }
    const std::string_view value = strip_quotes(text::trim(parameter.substr(equals + 1)));
    // An empty value, as in charset="", is passed over, so a later charset parameter can still be
    // found.
    if (!value.empty()) {
      return value;
    }
  }
  return std::nullopt;
}

bool same_charset_label(std::string_view a, std::string_view b) {
  return charset_key(a) == charset_key(b);
}

}  // namespace zelqor::audit
