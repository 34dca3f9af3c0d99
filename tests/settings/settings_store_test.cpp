/*
 * Tests storage of the single settings record under key 'app_settings'. Loading gives the defaults
 * when the row is missing or cannot be queried, but a stored text that fails to parse is an error.
 * Saving writes settings_json's text and replaces the row, and a poisoned lock fails both
 * directions.
 */
#include "settings/settings_store.hpp"

#include <string>

#include <gtest/gtest.h>

#include "settings/commands.hpp"
#include "workspace_fixture.hpp"

namespace zelqor::settings {
namespace {

using testing::error_of;

using SettingsStore = testing::WorkspaceTest;

// The stored value of the settings row, or "<none>".
std::string stored_value(db::DbState& db) {
  // The lock is held only while this helper runs, so a caller must not hold it already.
  auto connection = db.lock();
  EXPECT_TRUE(connection.ok());
  auto rows = (*connection)->query("SELECT value FROM settings WHERE key = 'app_settings'");
  EXPECT_TRUE(rows.ok());
  if (!*rows->step()) return "<none>";
  return *rows->read_text(0);
}

TEST_F(SettingsStore, DefaultsUntilARecordIsSaved) {
  auto settings = get_settings(db_);
  ASSERT_TRUE(settings.ok()) << settings.error().display_text();
  EXPECT_EQ(*settings, Settings{});
  EXPECT_EQ(nlohmann::ordered_json(*settings).dump(), settings_json(Settings{}));
}

TEST_F(SettingsStore, ARowThatCannotBeQueriedGivesTheDefaults) {
  // A blob is not a settings text; the failed read is not reported.
  exec("INSERT INTO settings (key, value) VALUES ('app_settings', X'7B7D')");
  // Dropping the table also falls back to the defaults rather than failing.
  EXPECT_EQ(*load_settings(db_), Settings{});
  exec("DROP TABLE settings");
  EXPECT_EQ(*load_settings(db_), Settings{});
}

TEST_F(SettingsStore, SavingStoresTheWritersTextAndReplacesTheRecord) {
  Settings first;
  first.crawl.max_pages = 7;
  ASSERT_TRUE(save_settings(db_, first).ok());
  Settings second;
  second.crawl.user_agent = "second";
  second.scoring.seo_content = 0.1F;
  second.performance.thread_override = 3;
  // Two saves in a row must leave one row holding only the second record's text.
  ASSERT_TRUE(save_settings(db_, second).ok());

  EXPECT_EQ(stored_value(db_), settings_json(second));
  // The lock is taken only after both saves have finished.
  auto connection = db_.lock();
  auto count = (*connection)->query("SELECT count(*) FROM settings");
  ASSERT_TRUE(*count->step());
  EXPECT_EQ(*count->read_int64(0), 1);
}

TEST_F(SettingsStore, AStoredTextThatCannotBeReadFailsInsteadOfFallingBack) {
  exec(R"(INSERT INTO settings (key, value) VALUES ('app_settings', '{"crawl":{}}'))");
  // Both the store's load and the get command report the same parse failure, with its position.
  for (const auto& read : {load_settings(db_), get_settings(db_)}) {
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), AppError::database("missing field `max_pages` at line 1 column 11"));
  }
}

TEST_F(SettingsStore, StoredLegacyWeightsAreRead) {
  std::string text = settings_json(Settings{});
  const std::string local = R"("local_nap":0.4,)";
  // The default's "local_nap":0.4 is swapped for the legacy "geo_nap":0.5, so the load must map it
  // back onto local_nap.
  text.replace(text.find(local), local.size(), R"("geo_nap":0.5,)");
  exec("INSERT INTO settings (key, value) VALUES ('app_settings', '" + text + "')");
  auto settings = load_settings(db_);
  ASSERT_TRUE(settings.ok()) << settings.error().display_text();
  EXPECT_EQ(settings->scoring.local_nap, 0.5F);
}

TEST_F(SettingsStore, ASaveTheDatabaseRefusesCarriesItsMessage) {
  exec("DROP TABLE settings");
  // The database's own message is carried in the error.
  EXPECT_EQ(error_of(save_settings(db_, Settings{})), AppError::database("no such table: settings"));
}

TEST_F(SettingsStore, APoisonedLockFailsBothWays) {
  poison();
  const AppError poisoned = AppError::database("lock poisoned");
  EXPECT_EQ(error_of(load_settings(db_)), poisoned);
  EXPECT_EQ(error_of(save_settings(db_, Settings{})), poisoned);
}

}  // namespace
}  // namespace zelqor::settings
