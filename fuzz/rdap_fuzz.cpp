// Feeds arbitrary bytes to the RDAP readers: the bootstrap file (services whose top-level domains
// are lower-cased; a service may list none and then serves nothing) and a registry's domain
// answer, whose registration must always write as a reply. The status word splitter gets the same
// bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_document.hpp"
#include "domain/rdap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelqor;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (const domain::RdapService& service : domain::parse_rdap_bootstrap(body)) {
    for (const auto& tld : service.tlds) {
      for (const char c : tld) {
        if (c >= 'A' && c <= 'Z') std::abort();
      }
    }
    (void)domain::rdap_query_url(service.base_url, "example.test");
  }
  if (auto document = json::parse_document(body); document.ok()) {
    const domain::Registration registration = domain::parse_rdap_registration(document->root());
    nlohmann::ordered_json reply;
    to_json(reply, registration);
    (void)reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  for (const auto& word : domain::status_words(body)) {
    if (word.find('_') != std::string_view::npos) std::abort();
  }
  return 0;
}
