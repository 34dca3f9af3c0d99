#pragma once

// Fake outside services of the domain lookup on one scripted server on 127.0.0.1: a
// DNS-over-HTTPS resolver at /dns-query, the RDAP bootstrap file at /rdap/dns.json (naming this
// server as the registry of the "test" top-level domain) and that registry at /rdap/domain/NAME.
// Questions and domains without a scripted answer get a name error and a 404.

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "support/scripted_http_server.hpp"

namespace zelqor::test_support {

class FakeLookupServices {
 public:
  FakeLookupServices() {
    server_.otherwise([this](const ReceivedRequest& request) { return answer(request); });
  }

  // The raw body the resolver sends for one question.
  void dns(const std::string& name, const std::string& type, std::string body) {
    std::lock_guard lock(mutex_);
    dns_[{name, type}] = ScriptedResponse::with_type("application/dns-json", std::move(body));
  }
  void dns(const std::string& name, const std::string& type, ScriptedResponse response) {
    std::lock_guard lock(mutex_);
    dns_[{name, type}] = std::move(response);
  }
  // An answer of one record of `type_number` (1 for A and so on) with `data`.
  void record(const std::string& name, const std::string& type, int type_number, const std::string& data) {
    dns(name, type,
        R"({"Status":0,"Answer":[{"name":")" + name + R"(.","type":)" + std::to_string(type_number) +
            R"(,"TTL":300,"data":")" + data + R"("}]})");
  }
  // The registry's answer for one domain.
  void rdap(const std::string& domain, std::string body) {
    std::lock_guard lock(mutex_);
    rdap_[domain] = ScriptedResponse::with_type("application/rdap+json", std::move(body));
  }
  void bootstrap(std::string body) {
    std::lock_guard lock(mutex_);
    bootstrap_ = std::move(body);
  }

  [[nodiscard]] std::string doh_url() const { return server_.url("/dns-query"); }
  [[nodiscard]] std::string bootstrap_url() const { return server_.url("/rdap/dns.json"); }
  // This server as a registry base URL, as the default bootstrap file names it.
  [[nodiscard]] std::string registry_base() const { return server_.url("/rdap/"); }
  ScriptedHttpServer& server() { return server_; }

 private:
  ScriptedResponse answer(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string& target = request.target;
    if (target.starts_with("/dns-query?")) {
      auto found = dns_.find(question_of(target));
      if (found != dns_.end()) return found->second;
      return ScriptedResponse::with_type("application/dns-json", R"({"Status":3})");
    }
    if (target == "/rdap/dns.json") {
      return ScriptedResponse::with_type(
          "application/json",
          bootstrap_.empty() ? R"({"services":[[["test"],[")" + registry_base() + R"("]]]})" : bootstrap_);
    }
    if (target.starts_with("/rdap/domain/")) {
      auto found = rdap_.find(target.substr(13));
      if (found != rdap_.end()) return found->second;
    }
    ScriptedResponse missing = ScriptedResponse::with_type("application/json", "{}");
    missing.status = 404;
    missing.reason = "Not Found";
    return missing;
  }

  // ("name", "type") of "/dns-query?name=NAME&type=TYPE".
  static std::pair<std::string, std::string> question_of(const std::string& target) {
    const std::size_t name = target.find("name=") + 5;
    const std::size_t amp = target.find('&', name);
    const std::size_t type = target.find("type=", amp) + 5;
    return {target.substr(name, amp - name), target.substr(type)};
  }

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, ScriptedResponse> dns_;
  std::map<std::string, ScriptedResponse, std::less<>> rdap_;
  std::string bootstrap_;
  ScriptedHttpServer server_;  // last: stops before the maps it reads go away
};

}  // namespace zelqor::test_support
