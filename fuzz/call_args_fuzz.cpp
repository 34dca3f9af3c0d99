// Feeds arbitrary bytes to the bridge's argument readers as a call's JSON body: every scalar
// reader for a few keys, and the record readers of start_audit's mode, save_settings' settings
// and lookup_domain's options. Each reader ends in a value or a rejection in the bridge's words.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "audit/audit_mode.hpp"
#include "bridge/call_args.hpp"
#include "domain/lookup_options.hpp"
#include "settings/settings.hpp"

namespace {

using zelqor::bridge::ArgResult;
using zelqor::bridge::CallArgs;

template <typename T>
void check(const ArgResult<T>& result, std::string_view key) {
  if (result.ok()) return;
  const std::string expected = "invalid args `" + std::string(key) + "` for command `fuzz`: ";
  if (!result.error().text.starts_with(expected)) std::abort();
}

template <typename T, typename Reader>
CallArgs::RecordReader<T> record_reader(Reader read) {
  return [read](const CallArgs::RecordSource& source) -> zelqor::Result<T, std::string> {
    auto value = read(source.value);
    if (!value.ok()) return zelqor::fail(value.error().text());
    return std::move(value).value();
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor;
  const std::string body(reinterpret_cast<const char*>(data), size);
  const CallArgs args("fuzz", bridge::CallBody::json(body));
  for (const std::string_view key : {"runId", "maxPages", "url", "flag", ""}) {
    check(args.required_integer(key), key);
    check(args.optional_integer(key), key);
    check(args.required_u32(key), key);
    check(args.optional_u32(key), key);
    check(args.required_bool(key), key);
    check(args.optional_bool(key), key);
    check(args.required_text(key), key);
    check(args.optional_text(key), key);
  }
  check(args.required_record<audit::AuditMode>("mode", record_reader<audit::AuditMode>(audit::read_audit_mode_argument)),
        "mode");
  check(args.required_record<settings::Settings>(
            "settings", record_reader<settings::Settings>(settings::read_settings_argument)),
        "settings");
  check(args.optional_record<domain::DomainLookupOptions>(
            "options", record_reader<domain::DomainLookupOptions>(domain::read_lookup_options)),
        "options");
  return 0;
}
