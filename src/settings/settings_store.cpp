#include "settings/settings_store.hpp"

#include <optional>
#include <string>

namespace zelqor::settings {
namespace {

// The stored text, or nothing when there is no row or the query fails: until a record is saved
// (and whenever it cannot be queried) the defaults apply.
std::optional<std::string> stored_text(db::Connection& connection) {
  auto rows = connection.query("SELECT value FROM settings WHERE key = 'app_settings'");
  if (!rows.ok()) return std::nullopt;
  const auto has_row = rows->step();
  if (!has_row.ok() || !*has_row) return std::nullopt;
  auto text = rows->read_text(0);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

}  // namespace

Result<Settings> load_settings(db::DbState& db) {
  std::optional<std::string> text;
  {
    auto connection = ZQ_TRY(db.lock());
    text = stored_text(*connection);
  }
  if (!text) return Settings{};
  return parse_settings(*text);
}

Status<> store_settings(db::DbState& db, const Settings& settings) {
  const std::string text = settings_json(settings);
  auto connection = ZQ_TRY(db.lock());
  ZQ_TRY(connection->execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('app_settings', ?1)", text));
  return {};
}

}  // namespace zelqor::settings
