#include "runs/site_summary.hpp"

#include "audit/score_json.hpp"
#include "url/url.hpp"

namespace zelqor::runs {

std::string site_hostname(const std::string& root_url) {
  const auto parsed = url::Url::parse(root_url);
  if (!parsed.ok() || !parsed->has_host()) return root_url;
  return std::string(parsed->host());
}

void to_json(nlohmann::ordered_json& json, const SiteSummary& site) {
  json = nlohmann::ordered_json::object();
  json["id"] = site.id;
  json["root_url"] = site.root_url;
  json["hostname"] = site.hostname;
  json["created_at"] = site.created_at;
  json["audit_count"] = site.audit_count;
  json["latest_run_id"] = site.latest_run_id ? nlohmann::ordered_json(*site.latest_run_id) : nullptr;
  json["latest_status"] = site.latest_status ? nlohmann::ordered_json(*site.latest_status) : nullptr;
  json["latest_scores"] = audit::page_scores_json(site.latest_scores);
  json["last_audited_at"] = site.last_audited_at ? nlohmann::ordered_json(*site.last_audited_at) : nullptr;
}

}  // namespace zelqor::runs
