/*
 * Reads a command's named arguments out of one call body and turns every failure into a bridge
 * rejection. The constructor parses a JSON body once and keeps it only when it is an object; a
 * bytes body only sets a flag. Every typed reader starts from required_value or optional_value,
 * checks the JSON type (integers go through integer_in_range) and wraps any reason with
 * rejection(). Optional readers give an empty optional for a missing or null key and otherwise
 * hand the same key to the matching required reader.
 */
#include "bridge/call_args.hpp"

#include <limits>

#include <fmt/format.h>

namespace zelqor::bridge {
namespace {

// The found value as the reason names it. Numbers are shown; texts are not quoted, so that what
// the caller sent never comes back inside an error.
std::string found_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", dump_json(value));
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", dump_json(value));
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::binary: return "byte array";
    // Every type not listed above, objects among them, is reported as "map".
    default: return "map";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found_of(value), expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found_of(value), expected);
}

// An integer within [min, max], or the reason it is not.
Result<std::int64_t, std::string> integer_in_range(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                                   std::string_view expected) {
  // An unsigned value is never below either min the callers pass (0 or the i64 minimum), so only
  // max is checked: 2^63 exceeds the i64 maximum and 4294967296 exceeds the u32 maximum, and both
  // become an invalid value.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(max)) return fail(invalid_value(value, expected));
    return static_cast<std::int64_t>(number);
  }
  // Negative integers arrive here: for u32, -1 is below min 0 and is refused as an invalid value,
  // not as an invalid type.
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < min || number > max) return fail(invalid_value(value, expected));
    return number;
  }
  // Floats, strings and all other types are a type mismatch, so 1.0 is refused even where an
  // integer is expected.
  return fail(invalid_type(value, expected));
}

}  // namespace

CallArgs::CallArgs(std::string command, const CallBody& body) : command_(std::move(command)) {
  // A bytes body carries no keys: every reader on it fails through required_value with the
  // bytes-payload reason.
  if (body.kind == CallBody::Kind::Bytes) {
    bytes_payload_ = true;
    return;
  }
  // With exceptions off, text that does not parse yields a discarded value, which is not an
  // object, so object_ stays null and every key reads as missing.
  nlohmann::json parsed = nlohmann::json::parse(body.data, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
    object_ = std::move(parsed);
    // The raw text is kept only beside a parsed object, for record readers that must look at the
    // body itself.
    body_text_ = body.data;
  }
}

BridgeRejection CallArgs::rejection(std::string_view key, std::string_view reason) const {
  return {fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason)};
}

ArgResult<const nlohmann::json*> CallArgs::required_value(std::string_view key) const {
  if (bytes_payload_) {
    return fail(rejection(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key)));
  }
  // object_ is null when the body held no object, so such a body reports every key as missing.
  if (object_.is_object()) {
    const auto found = object_.find(key);
    if (found != object_.end()) return &*found;
  }
  return fail(rejection(key, fmt::format("command {} missing required key {}", command_, key)));
}

ArgResult<const nlohmann::json*> CallArgs::optional_value(std::string_view key) const {
  // A bytes payload is refused even for an optional key, instead of reading as absent.
  if (bytes_payload_) return required_value(key);
  if (!object_.is_object()) return nullptr;
  const auto found = object_.find(key);
  // An explicit JSON null counts as absent, the same as a missing key.
  if (found == object_.end() || found->is_null()) return nullptr;
  return &*found;
}

ArgResult<std::int64_t> CallArgs::required_integer(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(required_value(key));
  auto number = integer_in_range(*value, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(), "i64");
  if (!number.ok()) return fail(rejection(key, number.error()));
  return *number;
}

ArgResult<std::optional<std::int64_t>> CallArgs::optional_integer(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(optional_value(key));
  if (value == nullptr) return std::optional<std::int64_t>();
  // The key is read again through the required reader, which repeats the type and range check and
  // gives the same rejection wording as a required key.
  return std::optional<std::int64_t>(ZQ_TRY(required_integer(key)));
}

ArgResult<std::uint32_t> CallArgs::required_u32(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(required_value(key));
  // The range [0, 4294967295] makes the narrowing cast below lossless.
  auto number = integer_in_range(*value, 0, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number.ok()) return fail(rejection(key, number.error()));
  return static_cast<std::uint32_t>(*number);
}

ArgResult<std::optional<std::uint32_t>> CallArgs::optional_u32(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(optional_value(key));
  if (value == nullptr) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(ZQ_TRY(required_u32(key)));
}

ArgResult<bool> CallArgs::required_bool(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(required_value(key));
  if (!value->is_boolean()) return fail(rejection(key, invalid_type(*value, "a boolean")));
  return value->get<bool>();
}

ArgResult<std::optional<bool>> CallArgs::optional_bool(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(optional_value(key));
  if (value == nullptr) return std::optional<bool>();
  return std::optional<bool>(ZQ_TRY(required_bool(key)));
}

ArgResult<std::string> CallArgs::required_text(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(required_value(key));
  if (!value->is_string()) return fail(rejection(key, invalid_type(*value, "a string")));
  return value->get<std::string>();
}

ArgResult<std::optional<std::string>> CallArgs::optional_text(std::string_view key) const {
  const nlohmann::json* value = ZQ_TRY(optional_value(key));
  if (value == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(ZQ_TRY(required_text(key)));
}

}  // namespace zelqor::bridge
