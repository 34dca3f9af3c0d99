/*
 * Decides whether a page call reaches the command dispatcher. admit first requires the main window
 * showing the application's own page with no foreign Origin, refuses any plugin-prefixed name,
 * then looks the name up in the fixed own-command list. refusal_text turns that verdict into the
 * page's error text.
 */
#include "window/admission.hpp"

#include <algorithm>
#include <array>

#include "window/window_options.hpp"

namespace zelqor::window {

namespace {

// Searched linearly by admit, and a name must match exactly, so "Get_settings" or a trailing space
// gives NotFound.
constexpr std::array<std::string_view, 28> kOwnCommands = {
    "get_settings",
    "save_settings",
    "get_governor_state",
    "list_models",
    "add_model",
    "select_model",
    "remove_model",
    "start_audit",
    "cancel_audit",
    "list_runs",
    "get_run",
    "list_sites",
    "get_run_pages",
    "get_findings",
    "get_page_findings",
    "get_run_comparison",
    "get_run_evidence",
    "list_backlinks",
    "check_backlink",
    "start_backlink_discovery",
    "get_backlink_discovery",
    "cancel_backlink_discovery",
    "get_link_insights",
    "lookup_domain",
    "start_login",
    "complete_login",
    "logout",
    "get_auth_session",
};

constexpr std::string_view kPluginPrefix = "plugin:";

bool from_own_page(const CallSource& source) {
  if (source.window_label != kMainWindowLabel) return false;
  if (!is_own_page_address(source.page_address)) return false;
  // A same-origin call carries no Origin header; a frame of another origin would name its own.
  return !source.origin.has_value() || *source.origin == kPageOrigin;
}

}  // namespace

std::span<const std::string_view> own_commands() { return kOwnCommands; }

Admission admit(std::string_view command, const CallSource& source) {
  // The caller check comes before the lookup, so a call from elsewhere gets NotAllowed for every
  // name, known or not.
  if (!from_own_page(source) || command.starts_with(kPluginPrefix)) return Admission::NotAllowed;
  const bool own = std::find(kOwnCommands.begin(), kOwnCommands.end(), command) != kOwnCommands.end();
  return own ? Admission::Admitted : Admission::NotFound;
}

std::optional<std::string> refusal_text(Admission admission, std::string_view command) {
  switch (admission) {
    case Admission::Admitted:
      return std::nullopt;
    case Admission::NotFound:
      return "Command " + std::string(command) + " not found";
    case Admission::NotAllowed:
      return "Command " + std::string(command) + " not allowed";
  }
  // Reached only for a value outside the enum's three named members.
  return std::nullopt;
}

}  // namespace zelqor::window
