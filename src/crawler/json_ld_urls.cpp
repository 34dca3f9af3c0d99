/*
 * Collects the http and https URLs in JSON-LD text. json_ld_urls parses each block without
 * exceptions and gives each parsed value to collect_json_urls. That function walks the value with
 * a vector used as a stack and appends to one shared output. The count of URLs dropped for length
 * is summed across blocks and added to the caller's counter once.
 */
#include "crawler/json_ld_urls.hpp"

#include <utility>

#include "crawler/url_limit.hpp"

namespace zelqor::crawler {

std::size_t collect_json_urls(const nlohmann::json& value, std::vector<url::Url>& out) {
  std::size_t past_url_limit = 0;
  std::vector<const nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    const nlohmann::json* current = pending.back();
    pending.pop_back();
    if (current->is_string()) {
      auto parsed = url::Url::parse(current->get_ref<const std::string&>());
      // Relative strings, unparsable strings and any scheme other than http or https are skipped
      // without being counted.
      if (!parsed.ok() || (parsed->scheme() != "http" && parsed->scheme() != "https")) continue;
      if (within_crawl_url_limit(*parsed)) {
        out.push_back(std::move(parsed).value());
      } else {
        ++past_url_limit;
      }
    } else if (current->is_array() || current->is_object()) {
      // Objects keep their members sorted by key; pushing in reverse visits them in order.
      for (auto it = current->crbegin(); it != current->crend(); ++it) pending.push_back(&*it);
    }
  }
  return past_url_limit;
}

std::vector<url::Url> json_ld_urls(const std::vector<std::string>& blocks, std::size_t* past_url_limit) {
  std::vector<url::Url> urls;
  std::size_t left_out = 0;
  for (const std::string& block : blocks) {
    nlohmann::json value = nlohmann::json::parse(block, nullptr, /*allow_exceptions=*/false);
    // A block that fails to parse comes back as a discarded value rather than an exception, and it
    // adds neither URLs nor a count.
    if (!value.is_discarded()) left_out += collect_json_urls(value, urls);
  }
  // The counter is added to, not overwritten, so one counter can total several calls.
  if (past_url_limit != nullptr) *past_url_limit += left_out;
  return urls;
}

}  // namespace zelqor::crawler
