/*
 * Tests the model catalogue commands against a workspace database: listing with fit and speed,
 * selecting, removing, and checking a download address. add_row writes rows with raw SQL so that
 * tests can store exact or deliberately mistyped values. memory() hands the commands a callable
 * that reads available_ when called, so a test sets available_ before the command runs. Listings
 * are compared through their ordered JSON dump, and errors are compared as whole AppError values.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/commands.hpp"
#include "workspace_fixture.hpp"

namespace zelqor::settings {
namespace {

using testing::error_of;

constexpr std::uint64_t kGiB = 1ULL << 30;

class ModelCommands : public testing::WorkspaceTest {
 protected:
  // A catalogue row; the columns the commands do not read get fixed values.
  void add_row(std::int64_t id, std::int64_t size_bytes, int is_active = 0, std::string_view tokens_per_sec = "NULL") {
    // tokens_per_sec is spliced into the SQL unquoted, so "NULL", a number literal, a quoted
    // string or a blob literal all reach the column as written.
    exec("INSERT INTO models (id, name, quant, size_bytes, source_url, sha256, tokens_per_sec, is_active) VALUES (" +
         std::to_string(id) + ", 'model " + std::to_string(id) + "', 'Q4_K_M', " + std::to_string(size_bytes) +
         ", 'https://huggingface.co/m/" + std::to_string(id) + ".gguf', 'ab', " + std::string(tokens_per_sec) + ", " +
         std::to_string(is_active) + ")");
  }

  std::string listing_json() {
    auto models = list_models(db_, memory());
    EXPECT_TRUE(models.ok()) << models.error().display_text();
    return models.ok() ? nlohmann::ordered_json(*models).dump() : "";
  }

  // The ids of the active rows, in id order.
  std::vector<std::int64_t> active_ids() {
    auto connection = db_.lock();
    // Any non-zero is_active counts as active.
    auto rows = (*connection)->query("SELECT id FROM models WHERE is_active <> 0 ORDER BY id");
    std::vector<std::int64_t> ids;
    while (*rows->step()) ids.push_back(*rows->read_int64(0));
    return ids;
  }

  bool row_exists(std::int64_t id) {
    auto connection = db_.lock();
    auto rows = (*connection)->query("SELECT 1 FROM models WHERE id = ?1", id);
    return *rows->step();
  }

  AvailableMemory memory() const {
    // The lambda captures this and reads available_ on each call, not when memory() is called.
    return [this] { return available_; };
  }

  std::uint64_t available_ = 10 * kGiB;
};

TEST_F(ModelCommands, AnEmptyCatalogueListsAsAnEmptyArray) { EXPECT_EQ(listing_json(), "[]"); }

// At the default 10 GiB, 4 GiB × 1.4 = 5.6 GiB fits comfortably, 8 GiB × 1.4 = 11.2 GiB fits only
// tightly, and 12 GiB exceeds.
TEST_F(ModelCommands, ListsEveryRowWithItsFitAndSpeed) {
  add_row(1, 4 * kGiB, /*is_active=*/1, "30");
  add_row(2, 8 * kGiB, 0, "0.1");
  add_row(3, 12 * kGiB, 0, "NULL");
  EXPECT_EQ(listing_json(),
            R"([{"id":1,"name":"model 1","quant":"Q4_K_M","size_bytes":4294967296,)"
            R"("source_url":"https://huggingface.co/m/1.gguf","is_active":true,"fit":"Comfortable","tokens_per_sec":30.0},)"
            R"({"id":2,"name":"model 2","quant":"Q4_K_M","size_bytes":8589934592,)"
            R"("source_url":"https://huggingface.co/m/2.gguf","is_active":false,"fit":"Tight","tokens_per_sec":0.1},)"
            R"({"id":3,"name":"model 3","quant":"Q4_K_M","size_bytes":12884901888,)"
            R"("source_url":"https://huggingface.co/m/3.gguf","is_active":false,"fit":"Exceeds","tokens_per_sec":null}])");
}

TEST_F(ModelCommands, SpeedsAreThirtyTwoBitFloatsAndOnlyFiniteOnesAreShown) {
  struct Case {
    std::string_view stored;
    nlohmann::json shown;
  };
  const std::vector<Case> cases = {
      {"30", 30.0},
      {"2.5", 2.5},
      {"0.1", 0.1},                 // the float's shortest text, not its binary expansion
      {"1e300", nullptr},           // beyond the float range
      {"9e999", nullptr},           // stored as an infinity
      {"-9e999", nullptr},
      {"NULL", nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Row ids start at 1 so that listing order matches the case order.
    add_row(static_cast<std::int64_t>(i) + 1, 1, 0, cases[i].stored);
  }
  auto models = list_models(db_, memory());
  ASSERT_TRUE(models.ok()) << models.error().display_text();
  ASSERT_EQ(models->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each model is converted alone, and only its speed field is compared as dumped text.
    const auto shown = nlohmann::ordered_json((*models)[i])["tokens_per_sec"];
    EXPECT_EQ(shown.dump(), cases[i].shown.dump()) << cases[i].stored;
  }
}

TEST_F(ModelCommands, FitBoundariesAgainstOneMemoryReading) {
  // Trace: row 1 needs 1e9 × 1.4 = 1.4e9, which is not above the memory, so it is Comfortable. Row
  // 2 equals the memory, so it is Tight. Row 3 is one byte over, and row 4's −1 read unsigned is
  // huge.
  available_ = 1'400'000'000;
  add_row(1, 1'000'000'000);   // size × 1.4 is exactly the memory
  add_row(2, 1'400'000'000);   // exactly the memory
  add_row(3, 1'400'000'001);   // a byte more
  add_row(4, -1);              // a negative size read unsigned
  int readings = 0;
  auto models = list_models(db_, [&] {
    ++readings;
    return available_;
  });
  ASSERT_TRUE(models.ok());
  // The memory callable runs once per listing, not once per row, so all rows are judged against
  // the same reading.
  EXPECT_EQ(readings, 1);
  std::vector<std::string_view> fits;
  for (const ModelInfo& model : *models) fits.push_back(model_fit_name(model.fit));
  EXPECT_EQ(fits, (std::vector<std::string_view>{"Comfortable", "Tight", "Exceeds", "Exceeds"}));
}

// The error message carries the column index and name of the first mistyped value. One bad row
// fails the whole listing even though row 1 is valid.
TEST_F(ModelCommands, ARowOfTheWrongTypesFailsTheWholeListing) {
  struct Case {
    std::string_view name;
    std::string_view tokens_per_sec;  // the bad row's speed
    std::string_view size_bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"text speed", "'fast'", "1", "Invalid column type Text at index: 6, name: tokens_per_sec, expected Real"},
      {"blob speed", "X'00'", "1", "Invalid column type Blob at index: 6, name: tokens_per_sec, expected Real"},
      {"fractional size", "NULL", "1.5", "Invalid column type Real at index: 3, name: size_bytes, expected Integer"},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM models");
    add_row(1, 1);
    // No id is given, so the bad row receives the next rowid after row 1.
    exec("INSERT INTO models (name, quant, size_bytes, source_url, sha256, tokens_per_sec) VALUES "
         "('bad', 'q', " + std::string(c.size_bytes) + ", 'u', 's', " + std::string(c.tokens_per_sec) + ")");
    const auto models = list_models(db_, memory());
    ASSERT_FALSE(models.ok()) << c.name;
    EXPECT_EQ(models.error(), AppError::database(c.message)) << c.name;
  }
}

// This uses a bare state instead of the fixture, so the listing reads whatever table is created
// here.
TEST(ModelCatalogueRows, AnOlderCatalogueIsReadByItsStorageTypes) {
  // A catalogue without the NOT NULL constraints and with an untyped speed column, which keeps
  // integers as integers.
  db::DbState db = testing::empty_state();
  const auto exec = [&db](std::string_view sql) {
    auto connection = db.lock();
    ASSERT_TRUE((*connection)->execute_batch(sql).ok()) << sql;
  };
  exec("CREATE TABLE models (id INTEGER PRIMARY KEY, name TEXT, quant TEXT, size_bytes INTEGER, source_url TEXT,"
       " is_active INTEGER, tokens_per_sec);"
       "INSERT INTO models VALUES (1, 'm', 'q', 1, 'u', 2, 30);"
       "INSERT INTO models VALUES (2, 'm', 'q', 1, 'u', 0, 16777217)");
  auto models = list_models(db, [] { return kGiB; });
  ASSERT_TRUE(models.ok()) << models.error().display_text();
  ASSERT_EQ(models->size(), 2u);
  EXPECT_TRUE((*models)[0].is_active);  // any value but 0
  EXPECT_EQ(nlohmann::ordered_json((*models)[0])["tokens_per_sec"].dump(), "30.0");
  EXPECT_EQ((*models)[1].tokens_per_sec, 16777216.0F);  // the nearest float to the 64-bit value

  // A NULL in a text column fails the listing with the column's index 2.
  exec("INSERT INTO models VALUES (3, 'm', NULL, 1, 'u', 0, NULL)");
  models = list_models(db, [] { return kGiB; });
  ASSERT_FALSE(models.ok());
  EXPECT_EQ(models.error(), AppError::database("Invalid column type Null at index: 2, name: quant, expected Text"));
}

// With 4 GiB available, model 2 is exactly the memory and therefore Tight, which can still be
// selected. Model 3 is one byte over and is refused.
TEST_F(ModelCommands, SelectingMakesExactlyThatModelActive) {
  available_ = 4 * kGiB;
  add_row(1, kGiB, /*is_active=*/1);
  add_row(2, 4 * kGiB);  // Tight: selectable
  add_row(3, 4 * kGiB + 1);
  // Selecting clears model 1's active flag, leaving a single active row.
  ASSERT_TRUE(select_model(db_, 2, memory()).ok());
  EXPECT_EQ(active_ids(), (std::vector<std::int64_t>{2}));

  const auto exceeds = select_model(db_, 3, memory());
  EXPECT_EQ(error_of(exceeds),
            AppError::insufficient_resources("This model exceeds available memory and cannot be selected."));
  // A refused selection leaves the active set unchanged.
  EXPECT_EQ(active_ids(), (std::vector<std::int64_t>{2}));

  const auto missing = select_model(db_, 99, memory());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), AppError::model_not_found());
  // A not-found error serialises to just its type tag.
  EXPECT_EQ(missing.error().to_json().dump(), R"({"type":"ModelNotFound"})");
  EXPECT_EQ(active_ids(), (std::vector<std::int64_t>{2}));
}

// The active model is refused and kept, and removing an already deleted model reports not found.
TEST_F(ModelCommands, RemovingDeletesOnlyAnInactiveModel) {
  add_row(1, kGiB, /*is_active=*/1);
  add_row(2, kGiB);
  EXPECT_EQ(error_of(remove_model(db_, 1)),
            AppError::insufficient_resources("Cannot remove the active model. Select a different model first."));
  EXPECT_TRUE(row_exists(1));
  ASSERT_TRUE(remove_model(db_, 2).ok());
  EXPECT_FALSE(row_exists(2));
  EXPECT_EQ(error_of(remove_model(db_, 2)), AppError::model_not_found());
}

TEST_F(ModelCommands, AQueryThatFailsMeansTheModelIsNotFound) {
  // With the table gone, select and remove map the failed query to not found, while list passes
  // the database message through.
  exec("DROP TABLE models");
  EXPECT_EQ(error_of(select_model(db_, 1, memory())), AppError::model_not_found());
  EXPECT_EQ(error_of(remove_model(db_, 1)), AppError::model_not_found());
  EXPECT_EQ(error_of(list_models(db_, memory())), AppError::database("no such table: models"));
}

TEST_F(ModelCommands, APoisonedLockFailsEveryCatalogueCommand) {
  add_row(1, 1);
  poison();
  const AppError poisoned = AppError::database("lock poisoned");
  EXPECT_EQ(error_of(list_models(db_, memory())), poisoned);
  EXPECT_EQ(error_of(select_model(db_, 1, memory())), poisoned);
  EXPECT_EQ(error_of(remove_model(db_, 1)), poisoned);
}

// The address is first parsed, and unparsable input is reported verbatim. The host is checked
// before the path, which is why the file URL reports the host error. The path must end in
// lower-case ".gguf" with no query or fragment. Addresses that pass every check get the
// no_download error.
TEST(AddModel, ChecksTheAddressThenReportsThatDownloadingIsNotAvailable) {
  const AppError hub_only = AppError::invalid_url("Only URLs on huggingface.co are accepted.");
  const AppError not_gguf = AppError::invalid_url("URL must point directly to a .gguf file.");
  const AppError no_download = AppError::inference("Model download pipeline not yet implemented");
  const std::vector<std::pair<std::string, AppError>> cases = {
      {"not a url", AppError::invalid_url("not a url")},
      {"", AppError::invalid_url("")},
      {"/org/model/resolve/main/model.gguf", AppError::invalid_url("/org/model/resolve/main/model.gguf")},
      {"https://huggingface.co/org/model/resolve/main/model.gguf", no_download},
      {"https://HuggingFace.CO/org/model.gguf", no_download},  // the host is compared after parsing
      {"https://huggingface.co:443/org/model.gguf", no_download},
      {"https://huggingface.co/org/model.gguf?download=true", not_gguf},
      {"https://huggingface.co/org/model.gguf#top", not_gguf},
      {"https://huggingface.co/org/model.GGUF", not_gguf},
      {"https://huggingface.co/org/model.safetensors", not_gguf},
      {"https://www.huggingface.co/org/model.gguf", hub_only},
      {"https://cdn.huggingface.co/org/model.gguf", hub_only},
      {"https://huggingface.co.example.com/model.gguf", hub_only},
      {"https://example.com/huggingface.co/model.gguf", hub_only},
      {"https://user@evil.example/huggingface.co.gguf", hub_only},
      {"file:///models/model.gguf", hub_only},
  };
  // ASSERT stops at the first address that unexpectedly succeeds, since added.error() would be
  // invalid for it.
  for (const auto& [address, error] : cases) {
    const auto added = add_model(address);
    ASSERT_FALSE(added.ok()) << address;
    EXPECT_EQ(added.error(), error) << address;
  }
}

}  // namespace
}  // namespace zelqor::settings
