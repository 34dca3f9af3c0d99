#pragma once

// Where the workspace lives: the per-user data directory ($XDG_DATA_HOME, else ~/.local/share)
// joined with the application identifier.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::app {

inline constexpr std::string_view kApplicationIdentifier = "app.zelqor.desktop";

// From the values of XDG_DATA_HOME and HOME (nullptr when unset). A relative XDG_DATA_HOME is
// ignored, as the base-directory rules say. Fails when neither names a directory.
Result<std::filesystem::path, std::string> application_data_dir(const char* xdg_data_home, const char* home);

}  // namespace zelqor::app
