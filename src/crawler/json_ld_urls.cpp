#include "crawler/json_ld_urls.hpp"

#include <utility>

namespace zelqor::crawler {

void collect_json_urls(const nlohmann::json& value, std::vector<url::Url>& out) {
  std::vector<const nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    const nlohmann::json* current = pending.back();
    pending.pop_back();
    if (current->is_string()) {
      auto parsed = url::Url::parse(current->get_ref<const std::string&>());
      if (parsed.ok() && (parsed->scheme() == "http" || parsed->scheme() == "https")) {
        out.push_back(std::move(parsed).value());
      }
    } else if (current->is_array() || current->is_object()) {
      // Objects keep their members sorted by key; pushing in reverse visits them in order.
      for (auto it = current->crbegin(); it != current->crend(); ++it) pending.push_back(&*it);
    }
  }
}

std::vector<url::Url> json_ld_urls(const std::vector<std::string>& blocks) {
  std::vector<url::Url> urls;
  for (const std::string& block : blocks) {
    nlohmann::json value = nlohmann::json::parse(block, nullptr, /*allow_exceptions=*/false);
    if (!value.is_discarded()) collect_json_urls(value, urls);
  }
  return urls;
}

}  // namespace zelqor::crawler
