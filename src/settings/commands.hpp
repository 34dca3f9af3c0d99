#pragma once

// Command handlers of the settings folder. Each returns its reply value or an AppError; the
// application's command table binds them to their names and arguments.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "db/db_state.hpp"
#include "settings/governor.hpp"
#include "settings/model_info.hpp"
#include "settings/settings.hpp"

namespace zelqor::settings {

// Reads only machine figures, so it is cheap enough to answer on the calling thread.
Result<GovernorState> get_governor_state();

// The stored record, or the defaults when none is stored.
Result<Settings> get_settings(db::DbState& db);
// Replaces the stored record; the argument has already been read and checked to be storable.
Status<> save_settings(db::DbState& db, const Settings& settings);

// Bytes of memory available to new work, read afresh on each call.
using AvailableMemory = std::function<std::uint64_t()>;
// The governor's reading of the machine; an unreadable figure counts as no memory.
std::uint64_t machine_available_memory();

// The catalogue with each model's fit into one memory reading. A row that does not match the
// table's types fails the whole listing.
Result<std::vector<ModelInfo>> list_models(db::DbState& db,
                                           const AvailableMemory& available_memory = machine_available_memory);
// Makes the model the only active one unless it exceeds the available memory.
Status<> select_model(db::DbState& db, std::int64_t model_id,
                      const AvailableMemory& available_memory = machine_available_memory);
// Deletes a model that is not the active one.
Status<> remove_model(db::DbState& db, std::int64_t model_id);
// Checks the address of a model file on the hub; downloading is not available, so even an
// acceptable address ends in an Inference error.
Status<> add_model(std::string_view hub_url);

}  // namespace zelqor::settings
