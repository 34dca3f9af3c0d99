#include "bridge/reply.hpp"

namespace zelqor::bridge {

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply reply_of(CommandOutcome outcome) {
  if (outcome.ok()) {
    if (auto* text = std::get_if<JsonText>(&outcome.value())) return {true, std::move(text->text)};
    return {true, dump_json(std::get<Json>(outcome.value()))};
  }
  if (const auto* error = std::get_if<AppError>(&outcome.error())) return {false, dump_json(error->to_json())};
  return rejection_reply(std::get<BridgeRejection>(outcome.error()).text);
}

Reply rejection_reply(const std::string& text) { return {false, dump_json(Json(text))}; }

std::string envelope_text(const Reply& reply) {
  std::string text = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  text += reply.json;
  text += '}';
  return text;
}

}  // namespace zelqor::bridge
