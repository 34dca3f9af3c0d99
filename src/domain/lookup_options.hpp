#pragma once

// What a domain lookup is asked to gather, as the page sends it in `options`.

#include <string>

#include <nlohmann/json.hpp>

#include "base/json_error.hpp"

namespace zelqor::domain {

struct DomainLookupOptions {
  bool include_signals = true;    // without full DNS: ask the records the signals need
  bool include_full_dns = false;  // every record type for the domain and its "www." name
  bool include_http = false;      // probe the domain's web addresses

  friend bool operator==(const DomainLookupOptions&, const DomainLookupOptions&) = default;
};

// An object whose absent or null keys take their defaults (other keys are ignored), or an array
// of the three booleans in declaration order. Null reads as all defaults.
json::ReadResult<DomainLookupOptions> read_lookup_options(const nlohmann::json& value);

}  // namespace zelqor::domain
