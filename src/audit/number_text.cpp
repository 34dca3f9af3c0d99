/*
 * Formats a double as fixed-point text in two snprintf passes: the first measures, the second
 * writes.
 */
#include "audit/number_text.hpp"

#include <cstdio>

namespace zelqor::audit {

std::string fixed_decimal_text(double value, int decimals) {
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (length <= 0) {
    return {};
  }
  // One extra byte holds snprintf's terminator, which the resize below drops.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace zelqor::audit
