#pragma once

// An in-memory workspace with the full schema, for the settings folder's database tests.

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "db/db_state.hpp"
#include "db/schema.hpp"

namespace zelqor::settings::testing {

// The error of a result, or nothing when it succeeded, so that a test expecting a failure fails
// cleanly when there is none.
template <typename R>
std::optional<typename R::error_type> error_of(const R& result) {
  if (result.ok()) return std::nullopt;
  return result.error();
}

inline db::DbState empty_state() { return db::DbState(std::move(db::Connection::open_in_memory()).value()); }

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connection = db_.lock();
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(db::create_schema(**connection).ok());
  }

  // Runs statements that set up a case; any failure stops the test.
  void exec(std::string_view sql) {
    auto connection = db_.lock();
    ASSERT_TRUE(connection.ok());
    const auto done = (*connection)->execute_batch(sql);
    ASSERT_TRUE(done.ok()) << done.error().message();
  }

  // A holder that fails abnormally while holding the lock poisons it for good.
  void poison() {
    try {
      auto guard = db_.lock();
      throw std::runtime_error("fault while holding the database");
    } catch (const std::runtime_error&) {
    }
  }

  db::DbState db_ = empty_state();
};

}  // namespace zelqor::settings::testing
