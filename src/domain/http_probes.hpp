#pragma once

// HTTP reachability of a domain: one cheap request to each of its three web addresses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/lookup_client.hpp"

namespace zelqor::domain {

struct HttpProbe {
  std::string url;
  bool reachable = false;  // a response with a status from 200 to 399
  std::optional<std::uint16_t> status_code;
  std::optional<std::string> final_url;  // where the response came from, when not `url` itself
  std::optional<std::string> server;     // the "server" header when it is visible ASCII

  friend bool operator==(const HttpProbe&, const HttpProbe&) = default;
};

void to_json(nlohmann::ordered_json& json, const HttpProbe& probe);

// "https://{domain}", "http://{domain}" and "https://www.{domain}", in that order.
std::vector<std::string> probe_addresses(std::string_view domain);

// HEAD of the address; when that brings no response or a 405, a GET of its first byte instead.
// The body is never read. Never fails: no response is an unreachable probe.
HttpProbe probe_address(const LookupClient& client, const std::string& address);

std::vector<HttpProbe> probe_domain(const LookupClient& client, std::string_view domain);

}  // namespace zelqor::domain
