/*
 * Implements unpadded base64url over one 64-character alphabet. The encoder writes four symbols
 * for each three bytes, and two or three symbols for a trailing one or two bytes. The decoder
 * looks each character up in a reverse table built at compile time. It gathers 6 bits per symbol
 * and emits a byte whenever 8 are pending.
 */
#include "auth/base64url.hpp"

#include <array>
#include <cstdint>

namespace zelqor::auth {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  // -1 marks every character outside the alphabet, '=' included; the decoder refuses those.
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr std::array<std::int8_t, 256> kDecodeTable = make_decode_table();

}  // namespace

std::string base64url_encode(std::span<const unsigned char> bytes) {
  std::string out;
  // The unpadded length is ceil(4n/3): 5 bytes give (20 + 2) / 3 = 7 symbols, four for the first
  // three bytes and three for the last two.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One trailing byte holds 8 bits, which need two 6-bit symbols; the low 4 bits of the second
  // symbol are zero.
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  return base64url_encode(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

Result<std::string, std::string> base64url_decode(std::string_view text) {
  // A length of 4k+1 leaves a lone symbol of 6 bits, too few for a byte; lengths 4k+2 and 4k+3 end
  // in one and two bytes.
  if (text.size() % 4 == 1) return fail(std::string("invalid base64url length"));
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::int8_t value = kDecodeTable[static_cast<unsigned char>(text[i])];
    if (value < 0) return fail("invalid base64url symbol at offset " + std::to_string(i));
    // The 24-bit mask keeps the accumulator bounded; at most 13 bits are ever pending, so no bit
    // still needed is dropped.
    bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  // The bits left over after the last whole byte must be zero, so each byte string has one text.
  if (bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0) {
    // Example: "QR" yields 'A' (01000001) with 0001 left over and is refused here, while "QQ"
    // leaves 0000 and decodes to "A".
    return fail("invalid base64url last symbol at offset " + std::to_string(text.size() - 1));
  }
  return out;
}

}  // namespace zelqor::auth
