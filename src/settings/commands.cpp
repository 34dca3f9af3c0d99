#include "settings/commands.hpp"

#include <cmath>
#include <optional>

#include "settings/model_source.hpp"
#include "settings/settings_store.hpp"

namespace zelqor::settings {
namespace {

constexpr std::string_view kExceedsMemory = "This model exceeds available memory and cannot be selected.";
constexpr std::string_view kActiveModel = "Cannot remove the active model. Select a different model first.";

// A measured speed: REAL narrowed to a 32-bit float, INTEGER converted from its 64-bit value,
// NULL or a value beyond the float range absent. A text or blob fails with the database layer's
// own type error.
Result<std::optional<float>> read_tokens_per_sec(const db::Statement& row, int column) {
  float speed = 0.0F;
  switch (row.column_type(column)) {
    case db::StorageType::Null: return std::optional<float>();
    case db::StorageType::Integer: speed = static_cast<float>(ZQ_TRY(row.read_int64(column))); break;
    default: speed = static_cast<float>(ZQ_TRY(row.read_double(column))); break;
  }
  if (!std::isfinite(speed)) return std::optional<float>();
  return std::optional<float>(speed);
}

Result<ModelInfo> read_model_row(const db::Statement& row, std::uint64_t available_memory) {
  ModelInfo model;
  model.id = ZQ_TRY(row.read_int64(0));
  model.name = ZQ_TRY(row.read_text(1));
  model.quant = ZQ_TRY(row.read_text(2));
  model.size_bytes = ZQ_TRY(row.read_int64(3));
  model.source_url = ZQ_TRY(row.read_text(4));
  model.is_active = ZQ_TRY(row.read_int64(5)) != 0;
  model.tokens_per_sec = ZQ_TRY(read_tokens_per_sec(row, 6));
  // A size stored negative reads as its bits unsigned, which no memory reading covers.
  model.fit = model_fit(static_cast<std::uint64_t>(model.size_bytes), available_memory);
  return model;
}

// The first column of the model's row as an integer; absent when the row is missing or the query
// fails in any way, which both mean the model cannot be used.
std::optional<std::int64_t> model_integer(db::Connection& connection, std::string_view sql, std::int64_t model_id) {
  auto rows = connection.query(sql, model_id);
  if (!rows.ok()) return std::nullopt;
  const auto has_row = rows->step();
  if (!has_row.ok() || !*has_row) return std::nullopt;
  auto value = rows->read_int64(0);
  if (!value.ok()) return std::nullopt;
  return *value;
}

}  // namespace

Result<GovernorState> get_governor_state() { return compute_governor_state(); }

Result<Settings> get_settings(db::DbState& db) { return load_settings(db); }

Status<> save_settings(db::DbState& db, const Settings& settings) { return store_settings(db, settings); }

std::uint64_t machine_available_memory() { return read_machine_figures().available_memory_bytes.value_or(0); }

Result<std::vector<ModelInfo>> list_models(db::DbState& db, const AvailableMemory& available_memory) {
  auto connection = ZQ_TRY(db.lock());
  const std::uint64_t memory = available_memory();
  auto rows = ZQ_TRY(
      connection->query("SELECT id, name, quant, size_bytes, source_url, is_active, tokens_per_sec FROM models"));
  std::vector<ModelInfo> models;
  while (ZQ_TRY(rows.step())) models.push_back(ZQ_TRY(read_model_row(rows, memory)));
  return models;
}

Status<> select_model(db::DbState& db, std::int64_t model_id, const AvailableMemory& available_memory) {
  // The check and the change share one lock hold, so no other command runs between them.
  auto connection = ZQ_TRY(db.lock());
  const auto size = model_integer(*connection, "SELECT size_bytes FROM models WHERE id = ?1", model_id);
  if (!size) return AppError::model_not_found();
  if (model_fit(static_cast<std::uint64_t>(*size), available_memory()) == ModelFit::Exceeds) {
    return AppError::insufficient_resources(std::string(kExceedsMemory));
  }
  ZQ_TRY(connection->execute("UPDATE models SET is_active = 0"));
  ZQ_TRY(connection->execute("UPDATE models SET is_active = 1 WHERE id = ?1", model_id));
  return {};
}

Status<> remove_model(db::DbState& db, std::int64_t model_id) {
  auto connection = ZQ_TRY(db.lock());
  const auto is_active = model_integer(*connection, "SELECT is_active FROM models WHERE id = ?1", model_id);
  if (!is_active) return AppError::model_not_found();
  if (*is_active != 0) return AppError::insufficient_resources(std::string(kActiveModel));
  ZQ_TRY(connection->execute("DELETE FROM models WHERE id = ?1", model_id));
  return {};
}

Status<> add_model(std::string_view hub_url) {
  ZQ_TRY_STATUS(check_model_source(hub_url));
  return AppError::inference("Model download pipeline not yet implemented");
}

}  // namespace zelqor::settings
