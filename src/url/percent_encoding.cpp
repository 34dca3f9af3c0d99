/*
 * Percent-encodes URL components byte by byte. Runs of bytes outside the encode set are copied in
 * one go, and the rest goes to append_encoded_code_point. That function validates UTF-8 through
 * utf8_sequence_length and writes either the encoded bytes of a valid sequence or one encoded
 * replacement character per maximal invalid subpart. percent_decode reverses the escapes without
 * checking what they decode to.
 */
#include "url/percent_encoding.hpp"

#include "url/ascii.hpp"

namespace zelqor::url {
namespace {

constexpr std::string_view kEncodedReplacementCharacter = "%EF%BF%BD";

void append_encoded_byte(std::string& out, unsigned char byte) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  out.push_back('%');
  // Upper-case hex digits, so 0x3C becomes "%3C".
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& invalid_length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // Set before any return, so a bad lead byte consumes exactly one byte.
  invalid_length = 1;
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  // The allowed range of the second byte; the special lead bytes below narrow it to keep out
  // overlong forms, surrogates and code points above U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) {
      return 0;
    }
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    const bool fits = i == 1 ? (byte >= second_low && byte <= second_high) : is_continuation(byte);
    if (!fits) {
      return 0;
    }
    // Counts the valid prefix so far. For E2 82 41 the third byte fails, so invalid_length is 2
    // and one replacement covers E2 82, leaving 41 to be read next.
    invalid_length = i + 1;
  }
  return length;
}

std::size_t append_encoded_code_point(std::string& out, std::string_view text, std::size_t pos,
                                      const EncodeSet& set) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  // ASCII is encoded only when the set holds it; any valid non-ASCII sequence is always encoded,
  // since the set contains every byte from 0x80 up.
  if (byte < 0x80) {
    if (set.contains(byte)) {
      append_encoded_byte(out, byte);
    } else {
      out.push_back(static_cast<char>(byte));
    }
    return 1;
  }
  std::size_t invalid_length = 0;
  const std::size_t length = utf8_sequence_length(text, pos, invalid_length);
  if (length == 0) {
    out.append(kEncodedReplacementCharacter);
    return invalid_length;
  }
  for (std::size_t i = 0; i < length; ++i) {
    append_encoded_byte(out, static_cast<unsigned char>(text[pos + i]));
  }
  return length;
}

void append_encoded(std::string& out, std::string_view text, const EncodeSet& set) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Copy the run of bytes that need no encoding in one go.
    std::size_t run_end = pos;
    // The run stops at any byte the set holds, including every non-ASCII byte, so UTF-8 validation
    // always starts at the first byte of a sequence.
    while (run_end < text.size() && !set.contains(static_cast<unsigned char>(text[run_end]))) {
      ++run_end;
    }
    out.append(text.substr(pos, run_end - pos));
    pos = run_end;
    if (pos < text.size()) {
      // Consumes at least one byte, so the loop always advances.
      pos += append_encoded_code_point(out, text, pos, set);
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two hex digits after it: "%41" becomes "A", while "%4" and "%zz" are copied as
    // written. The decoded byte may be anything, including '%' or invalid UTF-8.
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
        is_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace zelqor::url
