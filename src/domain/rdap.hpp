#pragma once

// Registration data of a domain over RDAP: which registry serves a top-level domain comes from
// the bootstrap registry's DNS file, loaded once per RdapBootstrap; the registry's answer is
// reduced to a small Registration. Every failure ends without a registration.

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_document.hpp"
#include "domain/lookup_client.hpp"

namespace zelqor::domain {

struct Registration {
  std::optional<std::string> registrar;
  std::optional<std::string> created;
  std::optional<std::string> updated;
  std::optional<std::string> expires;
  std::vector<std::string> statuses;
  std::optional<std::string> handle;

  friend bool operator==(const Registration&, const Registration&) = default;
};

void to_json(nlohmann::ordered_json& json, const Registration& registration);

// One service of the bootstrap file: the top-level domains it serves (lower case) and its first
// base URL as written.
struct RdapService {
  std::vector<std::string> tlds;
  std::string base_url;

  friend bool operator==(const RdapService&, const RdapService&) = default;
};

// The services of a bootstrap file, in file order; empty when the text is no JSON or has no
// "services" array. Entries that do not fit are skipped.
std::vector<RdapService> parse_rdap_bootstrap(std::string_view body);

// How the bootstrap file is downloaded: no user agent of ours, 30 seconds, redirects between http
// and https only (at most 10).
LookupClientOptions bootstrap_download_options();

// Downloads and parses the bootstrap file; empty on any failure. The HTTP status is not looked at.
std::vector<RdapService> load_rdap_bootstrap(const std::string& url, const LookupClientOptions& options);

// The bootstrap list of one application: loaded by the first lookup that needs it and then kept,
// even when the load failed and the list is empty. Callers that come while the first load runs
// wait for it.
class RdapBootstrap {
 public:
  explicit RdapBootstrap(std::string url, LookupClientOptions download = bootstrap_download_options());
  RdapBootstrap(const RdapBootstrap&) = delete;
  RdapBootstrap& operator=(const RdapBootstrap&) = delete;

  // `stop` aborts the download when this call is the one that makes it (the application's stop:
  // a download it cut short is not tried again before the next start either).
  const std::vector<RdapService>& services(std::stop_token stop = {});

 private:
  std::string url_;
  LookupClientOptions download_;
  std::once_flag loaded_;
  std::vector<RdapService> services_;
};

// The words of one RDAP status, split at "_", each with its first ASCII letter upper-cased.
std::vector<std::string> status_words(std::string_view status);

// Registrar, dates, statuses and handle of an RDAP domain answer; what has the wrong JSON type is
// skipped, and an answer that is no object gives an empty Registration.
Registration parse_rdap_registration(json::ValueRef answer);

// "{base URL without trailing slashes}/domain/{domain}".
std::string rdap_query_url(std::string_view base_url, std::string_view domain);

// What the registry said of a domain. Only a 404 means that it holds no record: a registry that
// is not known for the top-level domain, cannot be reached, answers with another error or with a
// body that is no JSON has said nothing about the name.
enum class RegistryOutcome { Unanswered, NoRecord, Found };

struct RegistryLookup {
  RegistryOutcome outcome = RegistryOutcome::Unanswered;
  std::optional<Registration> registration;  // set exactly when Found

  friend bool operator==(const RegistryLookup&, const RegistryLookup&) = default;
};

// The registration of `domain` from the registry that serves its top-level domain, or why there
// is none. The client's stop also aborts a bootstrap download this lookup makes.
RegistryLookup lookup_registration(const LookupClient& client, RdapBootstrap& bootstrap, std::string_view domain);

}  // namespace zelqor::domain
