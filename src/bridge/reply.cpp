/*
 * Turns a CommandOutcome into a Reply of compact JSON text and wraps a Reply in the page server's
 * envelope; AppErrors travel as their JSON object, rejections as a JSON string.
 */
#include "bridge/reply.hpp"

#include <string_view>
#include <utility>

namespace zelqor::bridge {

// Indent -1 writes no white space; false leaves non-ASCII characters as UTF-8 rather than escaping
// them.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply reply_of(CommandOutcome outcome) {
  if (outcome.ok()) {
    // JsonText is moved out as it is, never parsed or dumped again.
    if (auto* text = std::get_if<JsonText>(&outcome.value())) return {true, std::move(text->text)};
    return {true, dump_json(std::get<Json>(outcome.value()))};
  }
  if (const auto* error = std::get_if<AppError>(&outcome.error())) return {false, dump_json(error->to_json())};
  return rejection_reply(std::get<BridgeRejection>(outcome.error()).text);
}

Reply rejection_reply(const std::string& text) { return {false, dump_json(Json(text))}; }

std::string envelope_text(Reply reply) {
  const std::string_view opening = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  std::string text = std::move(reply.json);
  // A text made with room to spare (a run's findings) takes the envelope where it is.
  text.reserve(opening.size() + text.size() + 1);
  // Example: Reply{true, "42"} becomes {"ok":true,"value":42}.
  text.insert(0, opening);
  text += '}';
  return text;
}

}  // namespace zelqor::bridge
