// Feeds arbitrary bytes to the reader of the stored settings record. What it accepts must write
// back to a text that reads as the same record; the save_settings argument reader, given the same
// text as a parsed value, must never accept what cannot be stored.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor::settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto stored = parse_settings(text); stored.ok()) {
    const std::string written = settings_json(*stored);
    const auto again = parse_settings(written);
    if (!again.ok() || !(*again == *stored) || settings_json(*again) != written) std::abort();
  }
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  if (const auto argument = read_settings_argument(value); argument.ok()) {
    const auto stored = parse_settings(settings_json(*argument));
    if (!stored.ok() || !(*stored == *argument)) std::abort();
  }
  return 0;
}
