// Feeds arbitrary bytes to the reader of a run's stored mode. What it accepts must write back to
// a text that reads as the same mode, and that text must write unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/audit_mode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor::audit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto mode = read_audit_mode_text(text);
  if (!mode.ok()) return 0;
  const std::string written = audit_mode_json_text(*mode);
  const auto again = read_audit_mode_text(written);
  if (!again.ok() || !(*again == *mode) || audit_mode_json_text(*again) != written) std::abort();
  return 0;
}
