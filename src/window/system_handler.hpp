#pragma once

// Hands an address to the desktop's handler for it (the browser, the mail program) through
// xdg-open, started directly with an argument vector: no shell ever sees the address.

#include <string>

#include "base/result.hpp"

namespace zelqor::window {

// Starts the opener and returns at once; the child is reaped from the main loop when it exits.
// Callers pass only addresses that opens_in_system_handler accepted.
Result<void> open_in_system_handler_async(const std::string& address);

}  // namespace zelqor::window
