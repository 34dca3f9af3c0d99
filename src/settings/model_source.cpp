/*
 * Validates a model download URL in three ordered checks: it must parse, its host must match
 * exactly, and its raw text must end in .gguf. The first failure comes back as an InvalidUrl
 * error.
 */
#include "settings/model_source.hpp"

#include <string>

#include "url/url.hpp"

namespace zelqor::settings {

Status<> check_model_source(std::string_view hub_url) {
  const auto parsed = url::Url::parse(hub_url);
  if (!parsed.ok()) return AppError::invalid_url(std::string(hub_url));
  if (parsed->host() != kModelHubHost) {
    return AppError::invalid_url("Only URLs on " + std::string(kModelHubHost) + " are accepted.");
  }
  if (!hub_url.ends_with(".gguf")) return AppError::invalid_url("URL must point directly to a .gguf file.");
  return {};
}

}  // namespace zelqor::settings
