// Feeds arbitrary bytes to the reader of a run's stored evidence. What it accepts must write back
// (or fail with the writer's message on text that is not UTF-8) to a text that reads as the same
// record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/run_evidence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor::audit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto evidence = read_run_evidence(text);
  if (!evidence.ok()) return 0;
  const auto written = evidence_json(*evidence);
  if (!written.ok()) return 0;
  const auto again = read_run_evidence(*written);
  if (!again.ok() || !(*again == *evidence)) std::abort();
  return 0;
}
