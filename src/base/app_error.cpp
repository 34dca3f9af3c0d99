/*
 * Gives each error kind its type name and display prefix from one table, and builds the page's
 * JSON and the stored failure text from them. The display text is the prefix followed by the
 * payload, or the prefix alone for kinds without a payload.
 */
#include "base/app_error.hpp"

#include <algorithm>

namespace zelqor {
namespace {

struct VariantText {
  std::string_view name;
  std::string_view display_prefix;  // followed by the payload; the whole text when none
};

VariantText variant_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Database: return {"Database", "Database error: "};
    case ErrorKind::Crawl: return {"Crawl", "Crawl error: "};
    case ErrorKind::Inference: return {"Inference", "Inference error: "};
    case ErrorKind::Io: return {"Io", "IO error: "};
    case ErrorKind::InvalidUrl: return {"InvalidUrl", "Invalid URL: "};
    case ErrorKind::ModelNotFound: return {"ModelNotFound", "Model not found"};
    case ErrorKind::InsufficientResources: return {"InsufficientResources", "Insufficient resources: "};
    case ErrorKind::AuditNotFound: return {"AuditNotFound", "Audit not found"};
    case ErrorKind::Lookup: return {"Lookup", "Lookup error: "};
    case ErrorKind::Unauthorized: return {"Unauthorized", "Unauthorized: "};
    case ErrorKind::Forbidden: return {"Forbidden", "Forbidden: "};
    case ErrorKind::ServiceUnavailable: return {"ServiceUnavailable", "Service unavailable: "};
  }
  // Reached only for a value outside the enumeration, which reads as a Database error.
  return {"Database", "Database error: "};
}

}  // namespace

const std::string& AppError::message() const {
  static const std::string kEmpty;
  // Payload-less kinds return a shared empty string, so the reference stays valid after the error
  // is gone.
  return message_ ? *message_ : kEmpty;
}

std::string_view AppError::type_name() const { return variant_text(kind_).name; }

std::string AppError::display_text() const {
  std::string text(variant_text(kind_).display_prefix);
  if (message_) text += *message_;
  return text;
}

std::string AppError::stored_failure_text() const {
  std::string text = display_text();
  // Example: "Database error: a\r\nb" becomes "Database error: a  b", with each character replaced
  // by its own space.
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

nlohmann::json AppError::to_json() const {
  // nlohmann::json keeps object keys sorted, which gives the alphabetical order the page expects.
  nlohmann::json object = nlohmann::json::object();
  // No key is written for a payload-less kind, so ModelNotFound sends only its type.
  if (message_) object["message"] = *message_;
  object["type"] = std::string(type_name());
  return object;
}

}  // namespace zelqor
