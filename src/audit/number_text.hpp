#pragma once

// Fixed-point texts of measured values in finding texts.

#include <string>

namespace zelqor::audit {

// `value` with exactly `decimals` digits after the point, rounded from the exact binary value
// as C's printf rounds it (an exact tie goes to the even digit: 3.25 gives "3.2").
std::string fixed_decimal_text(double value, int decimals);

}  // namespace zelqor::audit
