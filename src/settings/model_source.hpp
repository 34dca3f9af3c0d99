#pragma once

// Where a model file may come from: a .gguf file on the model hub, addressed directly.

#include <string_view>

#include "base/result.hpp"

namespace zelqor::settings {

// The model hub's host, compared exactly with the parsed URL's host (no subdomain, no www).
inline constexpr std::string_view kModelHubHost = "huggingface.co";

// Succeeds for an absolute URL on the hub whose text, as given, ends in ".gguf"; otherwise the
// InvalidUrl error that says which test failed. A query or fragment after the file name fails the
// ".gguf" test.
Status<> check_model_source(std::string_view hub_url);

}  // namespace zelqor::settings
