#include "audit/audit_mode.hpp"

namespace zelqor::audit {
namespace {

struct ModeWriter {
  nlohmann::ordered_json operator()(const AuditMode::SingleUrl& /*mode*/) const {
    return "SingleUrl";
  }
  nlohmann::ordered_json operator()(const AuditMode::SiteCrawl& mode) const {
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["max_pages"] = mode.max_pages;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["SiteCrawl"] = std::move(content);
    return json;
  }
  nlohmann::ordered_json operator()(const AuditMode::Competitor& mode) const {
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["competitors"] = mode.competitors;
    content["max_pages_each"] = mode.max_pages_each;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["Competitor"] = std::move(content);
    return json;
  }
};

}  // namespace

nlohmann::ordered_json audit_mode_json(const AuditMode& mode) {
  return std::visit(ModeWriter{}, mode.kind);
}

std::string audit_mode_json_text(const AuditMode& mode) {
  // Competitor names come from parsed JSON and are valid UTF-8; replacing rather than throwing
  // keeps this writer total should that ever not hold.
  return audit_mode_json(mode).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace zelqor::audit
