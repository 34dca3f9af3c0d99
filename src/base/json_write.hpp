#pragma once

// Pieces of compact JSON text that nlohmann's writer does not produce in the form this system
// stores: 32-bit floats as their own shortest text.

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

}  // namespace zelqor::json
