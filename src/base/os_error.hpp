#pragma once

// The text of a system error number, as every layer reports it.

#include <string>

namespace zelqor {

// "{text} (os error {n})" for an errno value.
std::string os_error_text(int error_number);

}  // namespace zelqor
