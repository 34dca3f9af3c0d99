#pragma once

// What a command produces and how it travels back. A command ends in one of three ways: its JSON
// value (or that value already written as text), an AppError (sent as the error object), or a
// rejection by the bridge itself (an unknown name, an argument that cannot be taken), sent as a
// plain JSON string.

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace zelqor::bridge {

// Replies keep the keys of a record in the order they were declared.
using Json = nlohmann::ordered_json;

struct BridgeRejection {
  std::string text;
  friend bool operator==(const BridgeRejection&, const BridgeRejection&) = default;
};

using CommandFailure = std::variant<AppError, BridgeRejection>;

// A reply value that its command has already written as compact JSON text, sent as it is. A large
// reply written in one pass costs a fraction of building its value and then serialising it; the
// text must be what dump_json writes for that value.
struct JsonText {
  std::string text;
};

using CommandValue = std::variant<Json, JsonText>;

// A command's reply value (a Json value or its JsonText) or its failure. Handlers return either
// form as it is.
class CommandOutcome : public Result<CommandValue, CommandFailure> {
 public:
  using Result::Result;
  CommandOutcome(Json value) : Result(CommandValue(std::move(value))) {}    // NOLINT: implicit by design
  CommandOutcome(JsonText text) : Result(CommandValue(std::move(text))) {}  // NOLINT
};

// What a transport sends back for one call: ok with the value, or not ok with the error (the
// AppError object or the rejection text), each as compact JSON text.
struct Reply {
  bool ok = false;
  std::string json;
};

// Compact JSON; invalid UTF-8 in a text becomes U+FFFD instead of throwing.
std::string dump_json(const Json& value);
std::string dump_json(const nlohmann::json& value);

Reply reply_of(CommandOutcome outcome);
Reply rejection_reply(const std::string& text);
// {"ok":true,"value":…} or {"ok":false,"error":…}: the page server's response body. Written in
// the reply's own text, so a reply of megabytes is not copied into a second one.
std::string envelope_text(Reply reply);

// Turns a domain handler's Result into a command outcome; T must convert to Json.
template <typename T>
CommandOutcome to_outcome(Result<T> result) {
  if (!result.ok()) return fail(CommandFailure(std::move(result).error()));
  return Json(std::move(result).value());
}
inline CommandOutcome to_outcome(Status<> status) {
  if (!status.ok()) return fail(CommandFailure(std::move(status).error()));
  return Json(nullptr);
}
// The same, with the value's reply written by `write` (a Json value or JsonText).
template <typename T, typename Write>
CommandOutcome to_outcome(Result<T> result, Write write) {
  if (!result.ok()) return fail(CommandFailure(std::move(result).error()));
  return write(std::move(result).value());
}

}  // namespace zelqor::bridge
