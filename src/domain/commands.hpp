#pragma once

// Command handler of the domain folder: lookup_domain. It stores nothing; the only state it
// shares with other calls is the RDAP bootstrap list inside `services`.

#include <stop_token>
#include <string_view>

#include "base/result.hpp"
#include "domain/domain_report.hpp"
#include "domain/lookup_options.hpp"
#include "domain/lookup_services.hpp"

namespace zelqor::domain {

// Reduces `input` to a domain and gathers, one request at a time, its DNS records, its
// registration and (when asked) its HTTP probes, then judges them. Fails only with InvalidUrl for
// input that is no domain, or Lookup when the HTTP client cannot be set up; every failure of an
// outside source only leaves its part of the report empty. A stop request (the application is
// ending) aborts the request in flight, and every later one fails at once.
Result<DomainLookupResult> lookup_domain(LookupServices& services, std::string_view input,
                                         const DomainLookupOptions& options, std::stop_token stop = {});

}  // namespace zelqor::domain
