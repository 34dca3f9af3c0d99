/*
 * Constexpr character tests for ASCII digits, letters and hex digits, plus hex_value; each
 * compares byte ranges directly, so no locale can change a result.
 */
#pragma once

// ASCII character classes of the URL grammar; locale-independent on purpose.

#include "base/ascii_case.hpp"


namespace zelqor::url {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a byte that passes is_hex_digit; for example 'f' gives 15 and '7' gives 7.
constexpr int hex_value(char c) {
  return is_ascii_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

}  // namespace zelqor::url
