#pragma once

// AppError: the one error of every command and background task. It reaches the page as a JSON
// object ({"message":...,"type":...}) and becomes a stored failure text through its display text.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelqor {

enum class ErrorKind {
  Database,
  Crawl,
  Inference,
  Io,
  InvalidUrl,
  ModelNotFound,
  InsufficientResources,
  AuditNotFound,
  Lookup,
  Unauthorized,
  Forbidden,
  ServiceUnavailable,
};

class AppError {
 public:
  AppError() = default;  // a Database error with an empty text; only for containers

  static AppError database(std::string message) { return {ErrorKind::Database, std::move(message)}; }
  static AppError crawl(std::string message) { return {ErrorKind::Crawl, std::move(message)}; }
  static AppError inference(std::string message) { return {ErrorKind::Inference, std::move(message)}; }
  static AppError io(std::string message) { return {ErrorKind::Io, std::move(message)}; }
  static AppError invalid_url(std::string message) { return {ErrorKind::InvalidUrl, std::move(message)}; }
  static AppError model_not_found() { return {ErrorKind::ModelNotFound, std::nullopt}; }
  static AppError insufficient_resources(std::string message) {
    return {ErrorKind::InsufficientResources, std::move(message)};
  }
  static AppError audit_not_found() { return {ErrorKind::AuditNotFound, std::nullopt}; }
  static AppError lookup(std::string message) { return {ErrorKind::Lookup, std::move(message)}; }
  static AppError unauthorized(std::string message) { return {ErrorKind::Unauthorized, std::move(message)}; }
  static AppError forbidden(std::string message) { return {ErrorKind::Forbidden, std::move(message)}; }
  static AppError service_unavailable(std::string message) {
    return {ErrorKind::ServiceUnavailable, std::move(message)};
  }

  [[nodiscard]] ErrorKind kind() const { return kind_; }
  // The payload text; empty for the variants without one.
  [[nodiscard]] const std::string& message() const;
  [[nodiscard]] bool has_message() const { return message_.has_value(); }

  // The variant name, as sent in `type`.
  [[nodiscard]] std::string_view type_name() const;
  // "Database error: {}" and the like, with the payload inserted unchanged.
  [[nodiscard]] std::string display_text() const;
  // The display text with every carriage return and line feed replaced by one space: what a
  // background task stores as its failure.
  [[nodiscard]] std::string stored_failure_text() const;
  // {"message":...,"type":...}: keys in alphabetical order, no message for payload-less variants.
  [[nodiscard]] nlohmann::json to_json() const;

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  AppError(ErrorKind kind, std::optional<std::string> message)
      : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind_ = ErrorKind::Database;
  std::optional<std::string> message_ = std::string();
};

}  // namespace zelqor
