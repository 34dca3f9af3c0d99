/*
 * Probes a domain's web addresses one after another through a shared LookupClient and reduces each
 * reply to an HttpProbe of status, reachability, redirect target and server header. probe_domain
 * walks the three addresses from probe_addresses in order and calls probe_address on each. Every
 * request is sent with read_body false, so only response heads are taken.
 */
#include "domain/http_probes.hpp"

#include <utility>

#include "base/http_status.hpp"
#include "http/response_headers.hpp"
#include "url/url.hpp"

namespace zelqor::domain {
namespace {

constexpr std::uint16_t kMethodNotAllowed = 405;

// Both addresses in their normalised form, so that the "/" the parser gives a bare host is no
// difference; an address that does not parse is compared as written.
bool same_address(const std::string& a, const std::string& b) {
  auto parsed_a = url::Url::parse(a);
  auto parsed_b = url::Url::parse(b);
  if (parsed_a.ok() && parsed_b.ok()) return parsed_a->href() == parsed_b->href();
  return a == b;
}

std::string normalised(const std::string& address) {
  auto parsed = url::Url::parse(address);
  return parsed.ok() ? parsed->href() : address;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const HttpProbe& probe) {
  using Json = nlohmann::ordered_json;
  json = Json::object();
  json["url"] = probe.url;
  json["reachable"] = probe.reachable;
  json["status_code"] = probe.status_code ? Json(*probe.status_code) : Json(nullptr);
  json["final_url"] = probe.final_url ? Json(*probe.final_url) : Json(nullptr);
  json["server"] = probe.server ? Json(*probe.server) : Json(nullptr);
}

std::vector<std::string> probe_addresses(std::string_view domain) {
  const std::string name(domain);
  return {"https://" + name, "http://" + name, "https://www." + name};
}

HttpProbe probe_address(const LookupClient& client, const std::string& address) {
  LookupRequest head{RequestMethod::Head, address, {}, false};
  auto response = client.send(head);
  // A HEAD that brought nothing is also retried once, so the probe reports the second attempt
  // whenever the first gave no response.
  if (!response.ok() || response->status_code == kMethodNotAllowed) {
    // The one-byte range keeps whatever body the server sends tiny, and read_body false still ends
    // the transfer at the head.
    LookupRequest ranged{RequestMethod::Get, address, {"range: bytes=0-0"}, false};
    response = client.send(ranged);
  }

  HttpProbe probe;
  probe.url = address;
  // Both requests failed: the probe keeps only its url, with reachable false and every optional
  // empty.
  if (!response.ok()) return probe;
  const std::uint16_t status = response->status_code;
  probe.status_code = status;
  probe.reachable = is_success_or_redirect_status(status);
  // final_url is set only when the effective address differs after normalising, and it is stored
  // normalised.
  if (!same_address(response->effective_url, address)) probe.final_url = normalised(response->effective_url);
  probe.server = response->headers.first_visible_ascii("server");
  return probe;
}

std::vector<HttpProbe> probe_domain(const LookupClient& client, std::string_view domain) {
  std::vector<HttpProbe> probes;
  for (const std::string& address : probe_addresses(domain)) probes.push_back(probe_address(client, address));
  return probes;
}

}  // namespace zelqor::domain
