#pragma once

// Pieces of compact JSON text, for records this system stores in its own form (32-bit floats as
// their own shortest text) and for large replies written in one pass instead of being built as a
// value and then serialised. What they write is byte for byte what nlohmann's compact dump writes
// (ensure_ascii off, invalid UTF-8 replaced).

#include <cstdint>
#include <string>
#include <string_view>

namespace zelqor::json {

// The shortest decimal digits that read back to the same 32-bit float, always with a fraction or
// an exponent: "2.0", "0.35", "10000.0", "0.000001", "1e20", "1.5e-7" (plain notation up to 13
// integer digits and down to six zeros after the point, an unsigned exponent without leading
// zeros beyond); "null" for an infinity or NaN.
void append_f32(std::string& out, float value);

// A JSON string with the standard escapes; non-ASCII text is kept as UTF-8 and invalid UTF-8
// becomes U+FFFD.
void append_string(std::string& out, std::string_view text);
// The same for text already found to be valid UTF-8 where it was read: the escapes alone, without
// checking every byte a second time.
void append_valid_utf8_string(std::string& out, std::string_view text);

// An integer in decimal.
void append_integer(std::string& out, std::int64_t value);

}  // namespace zelqor::json
