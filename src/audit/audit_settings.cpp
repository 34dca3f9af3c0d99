#include "audit/audit_settings.hpp"

#include <optional>
#include <string>

namespace zelqor::audit {
namespace {

// The stored text, or none when the row is missing or cannot be read.
std::optional<std::string> stored_settings_text(db::Connection& connection) {
  auto rows = connection.query("SELECT value FROM settings WHERE key = 'app_settings'");
  if (!rows.ok()) return std::nullopt;
  const auto has_row = rows->step();
  if (!has_row.ok() || !*has_row) return std::nullopt;
  auto text = rows->read_text(0);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

}  // namespace

Result<settings::Settings> load_settings(db::DbState& db) {
  std::optional<std::string> text;
  {
    auto guard = ZQ_TRY(db.lock());
    text = stored_settings_text(guard.connection());
  }
  if (!text) return settings::Settings{};
  return settings::parse_settings(*text);
}

}  // namespace zelqor::audit
