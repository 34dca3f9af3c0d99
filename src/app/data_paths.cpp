/*
 * Builds the per-user workspace path from the two environment values: an absolute XDG_DATA_HOME
 * wins, otherwise an absolute HOME with .local/share added, and the application identifier is
 * appended to either.
 */
#include "app/data_paths.hpp"

namespace zelqor::app {

Result<std::filesystem::path, std::string> application_data_dir(const char* xdg_data_home, const char* home) {
  std::filesystem::path base;
  // A relative or empty value fails is_absolute and falls through, so XDG_DATA_HOME="data" with
  // HOME=/home/u gives /home/u/.local/share/app.zelqor.desktop.
  if (xdg_data_home != nullptr && std::filesystem::path(xdg_data_home).is_absolute()) {
    base = xdg_data_home;
  } else if (home != nullptr && std::filesystem::path(home).is_absolute()) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return fail(std::string("no data directory: neither XDG_DATA_HOME nor HOME names an absolute path"));
  }
  return base / kApplicationIdentifier;
}

}  // namespace zelqor::app
