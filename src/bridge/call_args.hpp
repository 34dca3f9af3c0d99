#pragma once

// The arguments of one call and the readers a command uses to take them, in its table order.
// Each reader either gives the value or the bridge's rejection text:
//   "invalid args `{key}` for command `{command}`: {reason}"
// where the reason is a missing key, a bytes payload, or the found and the expected JSON type.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "bridge/reply.hpp"

namespace zelqor::bridge {

// The body of a call as a transport received it.
struct CallBody {
  enum class Kind { Json, Bytes };
  Kind kind = Kind::Json;
  std::string data;

  static CallBody json(std::string text) { return {Kind::Json, std::move(text)}; }
  static CallBody bytes(std::string data) { return {Kind::Bytes, std::move(data)}; }
};

template <typename T>
using ArgResult = Result<T, BridgeRejection>;

class CallArgs {
 public:
  // JSON text that does not parse, or is not an object, counts as carrying no object.
  CallArgs(std::string command, const CallBody& body);

  [[nodiscard]] const std::string& command() const { return command_; }

  ArgResult<std::int64_t> required_integer(std::string_view key) const;
  ArgResult<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
  ArgResult<std::uint32_t> required_u32(std::string_view key) const;
  ArgResult<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  ArgResult<bool> required_bool(std::string_view key) const;
  ArgResult<std::optional<bool>> optional_bool(std::string_view key) const;
  ArgResult<std::string> required_text(std::string_view key) const;
  ArgResult<std::optional<std::string>> optional_text(std::string_view key) const;

  // Record arguments. The reader gets the argument's parsed value and, for strict readers that
  // must see the text itself (duplicate keys), the call's whole body text and the key; it returns
  // T or its reason, which becomes the reason of the rejection.
  struct RecordSource {
    const nlohmann::json& value;
    std::string_view body_text;
    std::string_view key;
  };
  template <typename T>
  using RecordReader = std::function<Result<T, std::string>(const RecordSource&)>;

  template <typename T>
  ArgResult<T> required_record(std::string_view key, const RecordReader<T>& read) const {
    const nlohmann::json* value = ZQ_TRY(required_value(key));
    auto record = read(RecordSource{*value, body_text_, key});
    if (!record.ok()) return fail(rejection(key, record.error()));
    return std::move(record).value();
  }
  template <typename T>
  ArgResult<std::optional<T>> optional_record(std::string_view key, const RecordReader<T>& read) const {
    const nlohmann::json* value = ZQ_TRY(optional_value(key));
    if (value == nullptr) return std::optional<T>();
    auto record = read(RecordSource{*value, body_text_, key});
    if (!record.ok()) return fail(rejection(key, record.error()));
    return std::optional<T>(std::move(record).value());
  }

  // The value of `key`, or the missing-key / bytes-payload rejection.
  ArgResult<const nlohmann::json*> required_value(std::string_view key) const;
  // nullptr when the key is missing or null.
  ArgResult<const nlohmann::json*> optional_value(std::string_view key) const;

  [[nodiscard]] BridgeRejection rejection(std::string_view key, std::string_view reason) const;

 private:
  std::string command_;
  bool bytes_payload_ = false;
  std::string body_text_;
  nlohmann::json object_;  // an object, or null when the call carries none
};

}  // namespace zelqor::bridge
