/*
 * Finds a domain's registration over RDAP. lookup_registration takes the top-level domain and asks
 * RdapBootstrap for the service list, which load_rdap_bootstrap and parse_rdap_bootstrap download
 * and parse once. It queries the first service that lists that domain and reduces the JSON answer
 * with parse_rdap_registration. The helpers read JSON defensively: a value of the wrong kind
 * counts as absent, not as an error.
 */
#include "domain/rdap.hpp"

#include <cstdint>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/http_status.hpp"
#include "base/text.hpp"
#include "url/ascii.hpp"

namespace zelqor::domain {
namespace {

using json::Kind;
using json::ValueRef;

// The length of "YYYY-MM-DD", where event_date cuts.
constexpr std::size_t kCalendarDateBytes = 10;
// The registry's answer that it holds no such domain.
constexpr std::uint16_t kNotFound = 404;

nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A holder that is no object and a member of another kind both give nothing, so callers need one
// check for missing and mistyped values.
std::optional<ValueRef> member(ValueRef object, std::string_view key, Kind kind) {
  if (object.kind() != Kind::Object) return std::nullopt;
  std::optional<ValueRef> value = object.find(key);
  if (!value || value->kind() != kind) return std::nullopt;
  return value;
}

std::optional<std::string> text_member(ValueRef object, std::string_view key) {
  std::optional<ValueRef> value = member(object, key, Kind::String);
  if (!value) return std::nullopt;
  return std::string(value->string());
}

// The first element of an array, if any.
std::optional<ValueRef> first_element(ValueRef array) {
  if (array.kind() != Kind::Array || array.size() == 0) return std::nullopt;
  return *array.children().begin();
}

std::optional<RdapService> read_service(ValueRef entry) {
  // An entry is [top-level domains, base URLs, ...]. Fewer than two elements, or a first URL that
  // is no string, drops the entry; a non-array TLD list keeps it with no TLDs, so it never
  // matches.
  if (entry.kind() != Kind::Array || entry.size() < 2) return std::nullopt;
  auto element = entry.children().begin();
  const ValueRef tld_list = *element;
  const ValueRef url_list = *++element;
  std::optional<ValueRef> base_url = first_element(url_list);
  if (!base_url || base_url->kind() != Kind::String) return std::nullopt;
  RdapService service;
  service.base_url = base_url->string();
  if (tld_list.kind() == Kind::Array) {
    for (ValueRef tld : tld_list.children()) {
      if (tld.kind() != Kind::String) continue;
      // Lower-cased to match the lower-cased top-level domain built in lookup_registration.
      std::string lower(tld.string());
      ascii_lowercase_in_place(lower);
      service.tlds.push_back(std::move(lower));
    }
  }
  return service;
}

// A date such as "2024-05-01T12:00:00Z" becomes its calendar date; any other text stays whole.
// A cut that would split a character falls back to the character's start.
std::string event_date(std::string_view date) {
  // Example: "2024-05-01T12:00:00Z" has 20 bytes and '-' at index 4, so it becomes "2024-05-01";
  // "May 2024" is under ten bytes and stays whole.
  if (date.size() < kCalendarDateBytes || date[4] != '-') return std::string(date);
  std::size_t cut = kCalendarDateBytes;
  // A date of exactly ten bytes has no byte after the cut to look at.
  while (cut > 0 && cut < date.size() && (static_cast<unsigned char>(date[cut]) & 0xC0) == 0x80) --cut;
  return std::string(date.substr(0, cut));
}

void read_events(ValueRef answer, Registration& registration) {
  std::optional<ValueRef> events = member(answer, "events", Kind::Array);
  if (!events) return;
  for (ValueRef event : events->children()) {
    if (event.kind() != Kind::Object) continue;
    // An event without a text action reads as "" and matches no branch below.
    const std::string action = text_member(event, "eventAction").value_or("");
    std::optional<std::string> date = text_member(event, "eventDate");
    if (date) date = event_date(*date);
    // A later event of the same action overwrites created or expires, while updated keeps the
    // first of either update action.
    if (action == "registration") {
      registration.created = std::move(date);
    } else if (action == "expiration") {
      registration.expires = std::move(date);
    } else if (action == "last changed" || action == "last update of RDAP database") {
      if (!registration.updated) registration.updated = std::move(date);
    }
  }
}

// The formatted name of a jCard ("fn"), trimmed; none when it is missing or blank.
std::optional<std::string> vcard_name(ValueRef entity) {
  std::optional<ValueRef> vcard = member(entity, "vcardArray", Kind::Array);
  // A jCard is ["vcard", [properties]]; each property is [name, parameters, type, value], so the
  // value sits at index 3 and needs at least four elements.
  if (!vcard || vcard->size() < 2) return std::nullopt;
  auto second = vcard->children().begin();
  const ValueRef properties = *++second;
  if (properties.kind() != Kind::Array) return std::nullopt;
  for (ValueRef property : properties.children()) {
    if (property.kind() != Kind::Array) break;
    std::optional<ValueRef> name = first_element(property);
    if (!name || name->kind() != Kind::String || name->string() != "fn" || property.size() < 4) continue;
    auto fourth = property.children().begin();
    std::advance(fourth, 3);
    if ((*fourth).kind() != Kind::String) continue;
    const std::string_view trimmed = text::trim((*fourth).string());
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> public_identifier(ValueRef entity) {
  std::optional<ValueRef> ids = member(entity, "publicIds", Kind::Array);
  if (!ids) return std::nullopt;
  std::optional<ValueRef> first = first_element(*ids);
  if (!first) return std::nullopt;
  return text_member(*first, "identifier");
}

bool has_registrar_role(ValueRef entity) {
  std::optional<ValueRef> roles = member(entity, "roles", Kind::Array);
  if (!roles) return false;
  for (ValueRef role : roles->children()) {
    if (role.kind() == Kind::String && role.string() == "registrar") return true;
  }
  return false;
}

std::optional<std::string> registrar_of(ValueRef answer) {
  std::optional<ValueRef> entities = member(answer, "entities", Kind::Array);
  if (!entities) return std::nullopt;
  for (ValueRef entity : entities->children()) {
    // The first registrar entity that yields a name, else a public ID, else a handle, wins; one
    // with none of these is passed over for the next.
    if (entity.kind() != Kind::Object || !has_registrar_role(entity)) continue;
    if (auto name = vcard_name(entity)) return name;
    if (auto identifier = public_identifier(entity)) return identifier;
    if (auto handle = text_member(entity, "handle")) return handle;
  }
  return std::nullopt;
}

// The first service in file order that lists the top-level domain wins, so a domain listed twice
// goes to the earlier service.
const RdapService* service_for(const std::vector<RdapService>& services, std::string_view tld) {
  for (const RdapService& service : services) {
    for (const std::string& served : service.tlds) {
      if (served == tld) return &service;
    }
  }
  return nullptr;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const Registration& registration) {
  json = nlohmann::ordered_json::object();
  json["registrar"] = optional_text(registration.registrar);
  json["created"] = optional_text(registration.created);
  json["updated"] = optional_text(registration.updated);
  json["expires"] = optional_text(registration.expires);
  json["statuses"] = registration.statuses;
  json["handle"] = optional_text(registration.handle);
}

std::vector<RdapService> parse_rdap_bootstrap(std::string_view body) {
  auto document = json::parse_document(body);
  if (!document.ok()) return {};
  std::optional<ValueRef> services = member(document->root(), "services", Kind::Array);
  if (!services) return {};
  std::vector<RdapService> list;
  for (ValueRef entry : services->children()) {
    if (auto service = read_service(entry)) list.push_back(std::move(*service));
  }
  return list;
}

LookupClientOptions bootstrap_download_options() {
  LookupClientOptions options;
  options.timeout = std::chrono::seconds(30);
  options.max_redirects = 10;
  return options;
}

std::vector<RdapService> load_rdap_bootstrap(const std::string& url, const LookupClientOptions& options) {
  auto client = LookupClient::build(options);
  if (!client.ok()) return {};
  LookupRequest request;
  request.url = url;
  auto response = client->send(request);
  if (!response.ok()) return {};
  return parse_rdap_bootstrap(response->body);
}

RdapBootstrap::RdapBootstrap(std::string url, LookupClientOptions download)
    : url_(std::move(url)), download_(std::move(download)) {}

const std::vector<RdapService>& RdapBootstrap::services(std::stop_token stop) {
  // call_once runs the load for the first caller only and blocks the others until it ends; the
  // stop token goes into a copy, so download_ itself keeps no token.
  std::call_once(loaded_, [this, &stop] {
    LookupClientOptions download = download_;
    download.stop = std::move(stop);
    services_ = load_rdap_bootstrap(url_, download);
  });
  return services_;
}

std::vector<std::string> status_words(std::string_view status) {
  std::vector<std::string> words;
  for (std::size_t start = 0;;) {
    const std::size_t underscore = status.find('_', start);
    // At the last word underscore is npos, and substr clamps the oversized count to the rest of
    // the text. Example: "a__b" gives "A", "", "B", and "" gives one empty word.
    std::string word(status.substr(start, underscore - start));
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    words.push_back(std::move(word));
    if (underscore == std::string_view::npos) break;
    start = underscore + 1;
  }
  return words;
}

Registration parse_rdap_registration(ValueRef answer) {
  Registration registration;
  if (answer.kind() != Kind::Object) return registration;
  if (std::optional<ValueRef> statuses = member(answer, "status", Kind::Array)) {
    for (ValueRef status : statuses->children()) {
      if (status.kind() != Kind::String) continue;
      // Words are joined with single spaces: "client_transfer_prohibited" becomes "Client Transfer
      // Prohibited", while an already spaced status keeps its spaces and only its first letter is
      // raised.
      registration.statuses.push_back(fmt::format("{}", fmt::join(status_words(status.string()), " ")));
    }
  }
  read_events(answer, registration);
  registration.registrar = registrar_of(answer);
  registration.handle = text_member(answer, "handle");
  return registration;
}

std::string rdap_query_url(std::string_view base_url, std::string_view domain) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  std::string url(base_url);
  url += "/domain/";
  url += domain;
  return url;
}

RegistryLookup lookup_registration(const LookupClient& client, RdapBootstrap& bootstrap, std::string_view domain) {
  // Example: "example.com" gives "com". A name with no dot makes rfind return npos, npos + 1 wraps
  // to 0, and the whole name becomes the top-level domain.
  std::string tld(domain.substr(domain.rfind('.') + 1));
  ascii_lowercase_in_place(tld);
  // The first call here may download the bootstrap file under the client's stop token.
  const RdapService* service = service_for(bootstrap.services(client.stop()), tld);
  // An unknown top-level domain, or a failed bootstrap load that left the list empty, ends as
  // Unanswered.
  if (service == nullptr) return {};

  LookupRequest request;
  request.url = rdap_query_url(service->base_url, domain);
  request.headers = {"accept: application/rdap+json, application/json"};
  auto response = client.send(request);
  if (!response.ok()) return {};
  // Tested before the success check because 404 is the only status that means NoRecord; any other
  // non-success status is Unanswered.
  if (response->status_code == kNotFound) return {RegistryOutcome::NoRecord, std::nullopt};
  if (!is_success_status(response->status_code)) return {};
  auto document = json::parse_document(response->body);
  if (!document.ok()) return {};
  return {RegistryOutcome::Found, parse_rdap_registration(document->root())};
}

}  // namespace zelqor::domain
