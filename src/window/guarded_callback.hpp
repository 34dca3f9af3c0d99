#pragma once

// GLib, GTK and WebKit call us from C frames, which a C++ exception must never unwind through
// (the process would end). Every callback they run goes through run_guarded: what it catches is
// recorded on standard error, and the callback then ends its request or event in a safe way.

#include <cstdio>
#include <exception>
#include <string_view>

namespace zelqor::window {

// Writes "zelqor: <where> failed: <reason>" to standard error; never throws.
inline void record_callback_failure(std::string_view where, const char* reason) noexcept {
  std::fprintf(stderr, "zelqor: %.*s failed: %s\n", static_cast<int>(where.size()), where.data(), reason);
}

// Runs `body`; false when it threw, which has then been recorded.
template <typename Body>
bool run_guarded(std::string_view where, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& error) {
    record_callback_failure(where, error.what());
  } catch (...) {
    record_callback_failure(where, "an unknown exception");
  }
  return false;
}

}  // namespace zelqor::window
