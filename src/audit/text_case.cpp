#include "audit/text_case.hpp"

#include <algorithm>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utypes.h>

namespace zelqor::audit {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string to_unicode_lower(std::string_view utf8) {
  // For ASCII text the full mapping is the ASCII mapping; skip the library on the common path.
  if (is_ascii(utf8)) {
    return to_ascii_lower(utf8);
  }
  std::string lowered;
  lowered.reserve(utf8.size());
  icu::StringByteSink<std::string> sink(&lowered);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale ("") gives the language-neutral mapping.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) {
    // Only reachable for text that is not valid UTF-8, which callers never pass.
    return to_ascii_lower(utf8);
  }
  return lowered;
}

std::string to_ascii_lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  return lowered;
}

bool contains_ascii_case_insensitive(std::string_view text, std::string_view lower_needle) {
  const auto match = std::search(text.begin(), text.end(), lower_needle.begin(), lower_needle.end(),
                                 [](char a, char b) { return ascii_lower(a) == b; });
  return match != text.end() || lower_needle.empty();
}

}  // namespace zelqor::audit
