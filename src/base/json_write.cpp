/*
 * Writes pieces of compact JSON text straight into a caller's string: floats as shortest
 * round-trip digits in plain or exponent layout, strings with the JSON escapes, and integers in
 * decimal. Valid UTF-8 strings skip eight plain bytes at a time and copy unescaped runs in bulk.
 * Invalid text goes to nlohmann so that its writer places each U+FFFD.
 */
#include "base/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace zelqor::json {
namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when one of the eight bytes is below 0x20, a quote or a backslash: a byte to escape.
bool needs_escape(std::uint64_t word) {
  // XOR with a repeated quote or backslash turns a matching byte into zero, which has_zero finds.
  // Subtracting 0x20 from each byte sets a high bit where a byte was below 0x20. A true answer
  // only sends the loop to its byte check, so a false hit costs time, never output.
  const auto has_zero = [](std::uint64_t v) { return ((v - kEachByte) & ~v & kHighBits) != 0; };
  const bool control = ((word - kEachByte * 0x20) & ~word & kHighBits) != 0;
  return control || has_zero(word ^ (kEachByte * '"')) || has_zero(word ^ (kEachByte * '\\'));
}

void append_escape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// Text with invalid UTF-8 is rare: nlohmann's own writer decides where each U+FFFD goes.
void append_replacing(std::string& out, std::string_view text) {
  // Indent -1 dumps compactly, ensure_ascii off keeps non-ASCII as UTF-8, and the replace handler
  // writes U+FFFD for invalid bytes, quotes included.
  out += nlohmann::json(std::string(text))
             .dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0.0F) {
    out += "0.0";
    return;
  }
  // The shortest round-trip digits d.ddd and their exponent, then laid out.
  char buffer[32];
  const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  // to_chars writes forms like "3.5e-01" or "1.234e+07", giving digits "35" with exponent -1 or
  // "1234" with exponent 7. The '+' is skipped because from_chars does not accept it.
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  // For 0.35f the point is 0, so the third branch writes "0.35". For 1.5e-7 the point is -6, so
  // the last branch writes "1.5e-7".
  const int point = exponent + 1;  // where the point goes: 10^(point-1) <= value < 10^point

  if (length <= point && point <= 13) {  // 1234e7 -> 12340000000.0
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 13) {  // 1234e-2 -> 12.34
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  } else if (-6 < point && point <= 0) {  // 1234e-6 -> 0.001234
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {  // 1e30, 1.234e33, 1.5e-7
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
}

void append_string(std::string& out, std::string_view text) {
  if (!text::is_valid_utf8(text)) {
    append_replacing(out, text);
    return;
  }
  append_valid_utf8_string(out, text);
}

void append_valid_utf8_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t copied = 0;  // text before this index is written
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint64_t word = 0;
    if (text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!needs_escape(word)) {
        i += sizeof word;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    // After a word trips needs_escape, only byte i is handled and the next window starts one byte
    // later. The run since copied is flushed before each escape.
    if (byte < 0x20 || byte == '"' || byte == '\\') {
      out.append(text.data() + copied, i - copied);
      append_escape(out, byte);
      copied = i + 1;
    }
    ++i;
  }
  out.append(text.data() + copied, text.size() - copied);
  out += '"';
}

void append_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  // 24 bytes hold the longest int64, "-9223372036854775808", so the status is not checked.
  const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

}  // namespace zelqor::json
