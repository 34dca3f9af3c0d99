/*
 * Turns a stored site into its reply form: site_hostname derives the hostname field from the root
 * URL, and to_json writes each field as an ordered object, with absent optionals as null and the
 * latest scores written by the audit score writer.
 */
#include "runs/site_summary.hpp"

#include "audit/score_json.hpp"
#include "runs/json_fields.hpp"
#include "url/url.hpp"

namespace zelqor::runs {

std::string site_hostname(const std::string& root_url) {
  const auto parsed = url::Url::parse(root_url);
  // When the text does not parse or has no host, the stored root URL is returned unchanged.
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
  json["latest_run_id"] = value_or_null(site.latest_run_id);
  json["latest_status"] = value_or_null(site.latest_status);
  json["latest_scores"] = audit::page_scores_json(site.latest_scores);
  json["last_audited_at"] = value_or_null(site.last_audited_at);
}

}  // namespace zelqor::runs
