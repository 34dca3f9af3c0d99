/*
 * Reads the `options` JSON of a domain lookup into DomainLookupOptions, filling each absent flag
 * from the struct's defaults.
 */
#include "domain/lookup_options.hpp"

#include <optional>

#include "base/json_reader.hpp"

namespace zelqor::domain {
namespace {

// The record as sent: each key may be missing.
struct SentOptions {
  std::optional<bool> include_signals;
  std::optional<bool> include_full_dns;
  std::optional<bool> include_http;
};

// All three keys are optional fields read as booleans; SentOptions keeps absent apart from false
// so that the defaults can fill in.
const auto kSentOptions = json::record<SentOptions>(
    "struct DomainLookupOptions",
    json::optional_field("include_signals", &SentOptions::include_signals, json::boolean),
    json::optional_field("include_full_dns", &SentOptions::include_full_dns, json::boolean),
    json::optional_field("include_http", &SentOptions::include_http, json::boolean));

}  // namespace

json::ReadResult<DomainLookupOptions> read_lookup_options(const nlohmann::json& value) {
  const DomainLookupOptions defaults;
  if (value.is_null()) return defaults;
  // A read error returns here through ZQ_TRY, so no partly read options come out.
  const SentOptions sent = ZQ_TRY(json::read_json(value, kSentOptions));
  // Example: {"include_http": true} gives include_signals true, include_full_dns false and
  // include_http true.
  return DomainLookupOptions{sent.include_signals.value_or(defaults.include_signals),
                             sent.include_full_dns.value_or(defaults.include_full_dns),
                             sent.include_http.value_or(defaults.include_http)};
}

}  // namespace zelqor::domain
