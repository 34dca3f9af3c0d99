#pragma once

// Unicode text helpers: UTF-8 decoding with replacement, code point counting and cutting, and
// the Unicode White_Space property (25 code points) for trimming and splitting.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::text {

// Bytes to valid UTF-8: every maximal invalid subpart becomes U+FFFD, as browsers decode.
std::string decode_utf8_lossy(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no byte would decode to U+FFFD).
bool is_valid_utf8(std::string_view bytes);

// Number of code points in UTF-8 text; an invalid subpart counts as the one U+FFFD it decodes to.
std::size_t count_code_points(std::string_view utf8);

// The byte length of the first `max_code_points` code points of UTF-8 text (the whole length when
// the text is shorter). The cut never falls inside a code point.
std::size_t prefix_bytes(std::string_view utf8, std::size_t max_code_points);

// True for the 25 code points of Unicode White_Space.
bool is_white_space(char32_t code_point);

// Removes Unicode white space at both ends (and at one end for the _start/_end forms).
std::string_view trim(std::string_view utf8);
std::string_view trim_start(std::string_view utf8);
std::string_view trim_end(std::string_view utf8);

// Splits on runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view utf8);

// Decodes one code point of UTF-8 at `pos` (< size), advancing `pos` past it; an invalid subpart
// yields U+FFFD and is skipped whole.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

// True for the Unicode alphabetic (Alphabetic property) and numeric (general category Nd, Nl or
// No) code points.
bool is_alphanumeric(char32_t code_point);

// Appends the full Unicode lower-case mapping of one code point (one to three code points, as
// UnicodeData.txt and the unconditional entries of SpecialCasing.txt give it) as UTF-8.
void append_lower(std::string& out, char32_t code_point);

// The text with every code point replaced by its full lower-case mapping. The mapping is per code
// point: the context-dependent final-sigma rule does not apply. Invalid bytes become U+FFFD.
std::string to_lower(std::string_view utf8);

// Appends the UTF-8 encoding of a code point; a surrogate or a value above U+10FFFF appends
// U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace zelqor::text
