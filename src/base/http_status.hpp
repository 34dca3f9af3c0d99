#pragma once

// Where an HTTP status stops being a good answer. Every part that judges a response (page facts,
// rules, scores, lists, backlink checks, domain probes) asks here, so they cannot disagree.

#include <cstdint>

namespace zelqor {

// 400 and above: the server answered with an error.
constexpr bool is_error_status(std::uint16_t status_code) { return status_code >= 400; }

// 200 to 299: the server did what was asked.
constexpr bool is_success_status(std::uint16_t status_code) { return status_code >= 200 && status_code < 300; }

// 200 to 399: a success or a redirect.
constexpr bool is_success_or_redirect_status(std::uint16_t status_code) {
  return status_code >= 200 && !is_error_status(status_code);
}

}  // namespace zelqor
