/*
 * Parses and serialises the IPv4 and IPv6 addresses of URL hosts. For IPv4, ends_in_a_number
 * decides whether a domain must be read as an address. parse_ipv4 then splits it on dots, reads
 * each part in decimal, octal or hexadecimal through parse_ipv4_number, and packs the parts into
 * 32 bits. parse_ipv6 walks the text with a pointer, filling eight 16-bit pieces and remembering
 * where "::" stood, then moves the pieces after it to the end. The serialisers write the canonical
 * texts back.
 */
#include "url/ip_address.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "url/ascii.hpp"

namespace zelqor::url {
namespace {

// Anything above this cannot be part of a valid address; parsing stops growing there so that a
// long run of digits never overflows.
constexpr std::uint64_t kNumberCeiling = 1ULL << 33;

// One dot-separated part of an IPv4 address: decimal, octal with a leading "0", or hexadecimal
// with "0x". An empty text is no number; "0x" alone is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  int radix = 10;
  // Example: "0x1F" is read as "1F" in base 16 and "017" as "17" in base 8. "0" alone stays
  // decimal, and "0x" leaves an empty text that yields 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (radix == 16 && is_hex_digit(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    // Once the value reaches 2^33 it stops changing; being larger than any valid part, it still
    // makes parse_ipv4 fail. The multiplication can't wrap, since the value is below 2^33 before
    // each step.
    if (value < kNumberCeiling) {
      value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    }
  }
  return value;
}

// Always returns at least one part: "a..b" gives "a", "", "b", and a trailing dot gives an empty
// last part.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  // One trailing dot is ignored, so "1.2.3.4." ends in a number, while "." alone does not.
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) {
      return false;
    }
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) {
    // "a..": the last label before the trailing dot is empty.
    return false;
  }
  bool all_digits = true;
  for (char c : last) {
    all_digits = all_digits && is_ascii_digit(c);
  }
  // Digits alone count even when they form no valid number, such as "09", so parse_ipv4 rejects
  // the host rather than letting it pass as a domain.
  return all_digits || parse_ipv4_number(last).has_value();
}

bool parse_ipv4(std::string_view text, std::uint32_t& address) {
  std::vector<std::string_view> parts = split_on_dots(text);
  // Drops the empty part left by one trailing dot; a single empty part stays and fails below.
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  if (parts.size() > 4) {
    return false;
  }
  std::vector<std::uint64_t> numbers;
  numbers.reserve(parts.size());
  for (std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) {
      return false;
    }
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      return false;
    }
  }
  const std::uint64_t last = numbers.back();
  // The last part fills all remaining bytes: with one part it may be up to 2^32 - 1, with two
  // parts below 2^24, and with four parts below 256.
  if (last >= (1ULL << (8 * (5 - numbers.size())))) {
    return false;
  }
  std::uint64_t value = last;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // Each earlier part takes one byte from the top: part 0 shifts by 24, part 1 by 16 and part 2
    // by 8.
    value += numbers[i] << (8 * (3 - i));
  }
  address = static_cast<std::uint32_t>(value);
  return true;
}

bool parse_ipv6(std::string_view text, Ipv6Address& address) {
  address.fill(0);
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  const auto at_end = [&] { return pointer >= text.size(); };

  // A leading ':' must be doubled; the "::" leaves piece 0 empty and records piece 1 as the place
  // of compression.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') {
      return false;
    }
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (!at_end()) {
    if (piece_index == 8) {
      return false;
    }
    // A ':' right after the separator of the previous piece means "::"; a second "::" fails.
    if (at(pointer) == ':') {
      if (compress) {
        return false;
      }
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits form a piece; a fifth digit is left for the checks below, which then
    // fail.
    while (length < 4 && !at_end() && is_hex_digit(at(pointer))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.' && !at_end()) {
      // An IPv4 address fills the last two pieces.
      if (length == 0) {
        return false;
      }
      // Steps back over the digits just read, since they are the first IPv4 number and are read
      // again in decimal.
      pointer -= length;
      // The IPv4 tail needs two free pieces, so it may start no later than piece 6.
      if (piece_index > 6) {
        return false;
      }
      int numbers_seen = 0;
      while (!at_end()) {
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return false;
          }
        }
        if (at_end() || !is_ascii_digit(at(pointer))) {
          return false;
        }
        std::optional<unsigned> ipv4_piece;
        while (!at_end() && is_ascii_digit(at(pointer))) {
          const auto number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return false;  // no leading zeros
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) {
            return false;
          }
          ++pointer;
        }
        // Two numbers fill one piece: "192.0" gives 192 * 0x100 + 0 = 0xC000.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece_index;
        }
      }
      if (numbers_seen != 4) {
        return false;
      }
      break;
    }
    // A separating ':' may not end the text, so "1::2:" fails here.
    if (!at_end() && at(pointer) == ':') {
      ++pointer;
      if (at_end()) {
        return false;
      }
    } else if (!at_end()) {
      return false;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Example: "1::2" stores 1 in piece 0, skips piece 1 for the "::" (compress 2), stores 2 in
  // piece 2 and ends with piece_index 3. The single swap moves the 2 to piece 7, giving
  // 1:0:0:0:0:0:0:2.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // Without "::", all eight pieces must have been given.
    return false;
  }
  return true;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) {
      out.push_back('.');
    }
  }
  return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of at least two zero pieces is written as "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) {
      ++end;
    }
    // Only a strictly longer run replaces the best, so the first of two equal runs wins.
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) {
      continue;
    }
    ignore_zero = false;
    if (i == best_start) {
      // The ':' after the previous piece is already written, so one more makes "::"; at the start
      // of the address both colons are written here.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (address[i] >> shift) & 0xF;
      // Leading zero nibbles are dropped, but the last nibble is always written, so a zero piece
      // shows as "0".
      if (nibble != 0 || started || shift == 0) {
        out.push_back(kHex[nibble]);
        started = true;
      }
    }
    if (i != 7) {
      out.push_back(':');
    }
  }
  out.push_back(']');
  return out;
}

}  // namespace zelqor::url
