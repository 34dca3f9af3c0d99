/*
 * Keeps response header fields in arrival order and finds them by ASCII case-insensitive name with
 * linear scans, letting values out as text only when they hold tabs and printable ASCII.
 */
#include "http/response_headers.hpp"

#include <algorithm>
#include <utility>

#include "base/ascii_case.hpp"

namespace zelqor::http {

bool is_visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above, and control bytes other than tab, fail the test; an empty value
    // passes.
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

void ResponseHeaders::add(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

std::optional<std::string_view> ResponseHeaders::first(std::string_view name) const {
  for (const auto& field : fields_) {
    if (equals_ignoring_ascii_case(field.name, name)) return field.value;
  }
  return std::nullopt;
}

std::optional<std::string> ResponseHeaders::first_visible_ascii(std::string_view name) const {
  std::optional<std::string_view> value = first(name);
  // Only the first matching field counts: when it fails the test, a later field that would pass is
  // not used.
  if (!value || !is_visible_ascii(*value)) return std::nullopt;
  return std::string(*value);
}

std::optional<std::string> ResponseHeaders::joined_visible_ascii(std::string_view name) const {
  std::optional<std::string> joined;
  for (const auto& field : fields_) {
    if (!equals_ignoring_ascii_case(field.name, name) || !is_visible_ascii(field.value)) continue;
    if (joined) {
      *joined += ", ";
      *joined += field.value;
    } else {
      joined = field.value;
    }
  }
  return joined;
}

}  // namespace zelqor::http
