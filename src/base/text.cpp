/*
 * Decodes UTF-8 step by step with WHATWG-style error handling and builds validation, lossy
 * decoding, counting, cutting, trimming, splitting, classification and lower-casing on it. Every
 * scan goes through decode_step, so an invalid maximal subpart is always one U+FFFD of known
 * length. The cursor always advances by at least one byte. ascii_words_end lets validation,
 * counting and cutting skip eight ASCII bytes at a time. Both tables are binary-searched and must
 * stay sorted by code point.
 */
#include "base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/ascii_case.hpp"
#include "base/unicode_tables.hpp"

namespace zelqor::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One decoding step: either a code point and its byte length, or an invalid maximal subpart of
// `length` bytes that stands for one U+FFFD.
struct Step {
  char32_t code_point;
  std::size_t length;
  // Only invalid steps clear this, and their code_point is always U+FFFD.
  bool valid = true;
};

// Decodes at `pos` following the WHATWG UTF-8 decoder: a lead byte fixes the number of
// continuation bytes and the range of the first one (which excludes overlong forms, surrogates and
// values above U+10FFFF); the first byte that does not fit ends the invalid subpart without being
// consumed.
Step decode_step(std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<std::uint8_t>(bytes[pos]);
  if (lead < 0x80) return {lead, 1};

  std::size_t needed = 0;
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    code_point = lead & 0x0F;
    // The first continuation's narrowed range rejects overlong, surrogate and out-of-range forms
    // up front: at least A0 after E0, at most 9F after ED, at least 90 after F0, at most 8F after
    // F4.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }

  std::size_t length = 1;
  while (length <= needed) {
    // The byte that ends a subpart is not consumed. E2 82 'A' gives an invalid step of length 2,
    // then 'A'. E0 80 gives length 1, then 80 fails alone as a lead, so two U+FFFD.
    if (pos + length >= bytes.size()) return {kReplacement, length, false};
    const auto byte = static_cast<std::uint8_t>(bytes[pos + length]);
    if (byte < lower || byte > upper) return {kReplacement, length, false};
    // Only the first continuation has the narrowed range.
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    ++length;
  }
  return {code_point, length};
}

// The code point that ends at `end`, stepping back over at most three continuation bytes. Used
// by trim_end on valid text; invalid text decodes byte by byte and is never white space.
Step decode_step_back(std::string_view utf8, std::size_t end) {
  std::size_t start = end - 1;
  // end - start < 4 limits the walk to three continuation bytes.
  while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(utf8[start]) & 0xC0) == 0x80) {
    --start;
  }
  const Step step = decode_step(utf8, start);
  // If decoding from start does not land exactly on end, a one-byte replacement is returned, which
  // is not white space, so trim_end stops there.
  if (start + step.length == end) return step;
  return {kReplacement, 1, false};
}

constexpr std::size_t kWordBytes = sizeof(std::uint64_t);

// Most text is ASCII, where every byte is one code point: the end of the run of whole eight-byte
// words of ASCII from `pos`, no further than `limit` bytes from it.
std::size_t ascii_words_end(std::string_view bytes, std::size_t pos, std::size_t limit = SIZE_MAX) {
  // Only whole words are skipped, so a tail under eight ASCII bytes, e.g. 5 of 13, is left to the
  // caller's decode_step.
  const std::size_t end = pos + std::min(bytes.size() - pos, limit);
  while (end - pos >= kWordBytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + pos, kWordBytes);
    if ((word & 0x8080808080808080ULL) != 0) break;
    pos += kWordBytes;
  }
  return pos;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    pos = ascii_words_end(bytes, pos);
    if (pos == bytes.size()) break;
    const Step step = decode_step(bytes, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  // Almost every text is valid already: checked a word at a time, it is copied whole.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // The output can exceed the input, e.g. a lone FF becomes EF BF BD.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Step step = decode_step(bytes, pos);
    if (step.valid) {
      out.append(bytes.substr(pos, step.length));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += step.length;
  }
  return out;
}

std::size_t count_code_points(std::string_view utf8) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t ascii_end = ascii_words_end(utf8, pos);
    count += ascii_end - pos;
    pos = ascii_end;
    if (pos == utf8.size()) break;
    // The step's length spans a whole invalid subpart, so the subpart counts once.
    pos += decode_step(utf8, pos).length;
    ++count;
  }
  return count;
}

std::size_t prefix_bytes(std::string_view utf8, std::size_t max_code_points) {
  std::size_t pos = 0;
  std::size_t taken = 0;
  while (taken < max_code_points && pos < utf8.size()) {
    // Passing the remaining quota stops overshoot. With 20 ASCII bytes and a limit of 10, the word
    // skip takes 8, two single steps follow, and 10 is returned.
    const std::size_t ascii_end = ascii_words_end(utf8, pos, max_code_points - taken);
    taken += ascii_end - pos;
    pos = ascii_end;
    if (taken == max_code_points || pos == utf8.size()) break;
    pos += decode_step(utf8, pos).length;
    ++taken;
  }
  return pos;
}

bool is_white_space(char32_t code_point) {
  switch (code_point) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return false;
  }
}

std::string_view trim_start(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Step step = decode_step(utf8, pos);
    // Invalid bytes decode to U+FFFD, which is not white space, so trimming stops there.
    if (!is_white_space(step.code_point)) break;
    pos += step.length;
  }
  return utf8.substr(pos);
}

std::string_view trim_end(std::string_view utf8) {
  std::size_t end = utf8.size();
  while (end > 0) {
    const Step step = decode_step_back(utf8, end);
    if (!is_white_space(step.code_point)) break;
    end -= step.length;
  }
  return utf8.substr(0, end);
}

std::string_view trim(std::string_view utf8) { return trim_end(trim_start(utf8)); }

std::vector<std::string_view> split_white_space(std::string_view utf8) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Step step = decode_step(utf8, pos);
    if (is_white_space(step.code_point)) {
      // Skips empty pieces between adjacent white space or at the start.
      if (pos > piece_start) pieces.push_back(utf8.substr(piece_start, pos - piece_start));
      piece_start = pos + step.length;
    }
    pos += step.length;
  }
  if (pos > piece_start) pieces.push_back(utf8.substr(piece_start, pos - piece_start));
  return pieces;
}

// pos must be below utf8.size(), since decode_step reads bytes[pos] unchecked.
char32_t next_code_point(std::string_view utf8, std::size_t& pos) {
  const Step step = decode_step(utf8, pos);
  pos += step.length;
  return step.code_point;
}

bool is_alphanumeric(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= '0' && code_point <= '9') || (code_point >= 'a' && code_point <= 'z') ||
           (code_point >= 'A' && code_point <= 'Z');
  }
  const auto ranges = tables::alphanumeric_ranges();
  // Only the range before the first range starting past the code point can hold it, so ranges must
  // not overlap. With C0–D6 and D8–F6, D7 fails the first range's last bound.
  const auto after = std::upper_bound(
      ranges.begin(), ranges.end(), code_point,
      [](char32_t value, const tables::CodePointRange& range) { return value < range.first; });
  return after != ranges.begin() && code_point <= std::prev(after)->last;
}

void append_lower(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(ascii_lower(static_cast<char>(code_point)));
    return;
  }
  const auto mappings = tables::lower_mappings();
  const auto found = std::lower_bound(
      mappings.begin(), mappings.end(), code_point,
      [](const tables::LowerMapping& mapping, char32_t value) { return mapping.from < value; });
  // Absent code points are their own lower case and are appended unchanged.
  if (found == mappings.end() || found->from != code_point) {
    append_utf8(out, code_point);
    return;
  }
  for (char32_t mapped : found->to) {
    // Unused slots are zero, so the mapping ends at the first zero.
    if (mapped == 0) break;
    append_utf8(out, mapped);
  }
}

std::string to_lower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) append_lower(out, next_code_point(utf8, pos));
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = kReplacement;
  }
  // Top bits go in the lead byte and six bits in each continuation: U+00E9 gives C3 A9, and U+20AC
  // gives E2 82 AC.
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace zelqor::text
