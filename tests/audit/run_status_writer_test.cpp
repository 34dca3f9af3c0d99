/*
 * Tests the two run status writers against an in-memory database holding one target and run 7,
 * reading the run row back after each write. The fixture builds the schema and inserts its rows on
 * the bare connection, then wraps it in a DbState, so every later read and write goes through that
 * state's lock. Progress writes report a status, while failure writes return nothing and have to
 * absorb their own errors. The last two tests provoke such errors by poisoning the lock or by
 * making the database refuse updates.
 */
#include "audit/run_status_writer.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "audit/run_progress.hpp"
#include "db/schema.hpp"

namespace zelqor::audit {
namespace {

// The two columns of run 7 that the tests judge; completed_at is empty while the column holds
// NULL.
struct RunRow {
  std::string status;
  std::optional<std::string> completed_at;
};

class RunStatusWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connection = db::Connection::open_in_memory();
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(db::create_schema(*connection).ok());
    ASSERT_TRUE(connection
                    ->execute("INSERT INTO targets (id, root_url) VALUES (1, 'https://a.example/')")
                    .ok());
    ASSERT_TRUE(connection->execute("INSERT INTO runs (id, target_id, mode) VALUES (7, 1, ?1)",
                                    std::string_view("\"SingleUrl\""))
                    .ok());
    // The connection moves into the DbState only after every setup statement has run, so those
    // statements need no lock.
    db_.emplace(std::move(connection).value());
  }

  // Reads run 7 under the lock. Failures become EXPECT failures with placeholder values, because
  // gtest's ASSERT macros only work in functions that return void.
  RunRow row() {
    auto guard = db_->lock();
    EXPECT_TRUE(guard.ok());
    auto statement = guard->connection().prepare("SELECT status, completed_at FROM runs WHERE id = 7");
    EXPECT_TRUE(statement.ok());
    // A step that errs or finds no row fails the expectation through value_or(false).
    EXPECT_TRUE(statement->step().value_or(false));
    return RunRow{statement->read_text(0).value_or("<unreadable>"),
                  statement->read_optional_text(1).value_or(std::nullopt)};
  }

  void set_status_directly(std::string_view status) {
    auto guard = db_->lock();
    ASSERT_TRUE(guard.ok());
    ASSERT_TRUE(guard->connection().execute("UPDATE runs SET status = ?1 WHERE id = 7", status).ok());
  }

  // The guard is still alive when the exception leaves the try block, so the lock is released by
  // unwinding. The assertion requires that this left the state poisoned; the catch lets the test
  // go on.
  void poison() {
    try {
      auto guard = db_->lock();
      throw std::runtime_error("a holder fails while holding the lock");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(db_->is_poisoned());
  }

  std::optional<db::DbState> db_;
};

// Each progress text overwrites the previous one, e.g. "crawling:0:1" then "analyzing:0:1", and
// completed_at stays NULL.
TEST_F(RunStatusWriter, ProgressTextsReplaceEachOtherWithoutCompletingTheRun) {
  ASSERT_TRUE(set_run_status(*db_, 7, crawling_status(0, 1)).ok());
  EXPECT_EQ(row().status, "crawling:0:1");
  ASSERT_TRUE(set_run_status(*db_, 7, analyzing_status(0, 1)).ok());
  EXPECT_EQ(row().status, "analyzing:0:1");
  EXPECT_EQ(row().completed_at, std::nullopt);
}

// The CR LF pair becomes two spaces, so "fetch failed:\r\nconnection reset" is stored as "fetch
// failed:  connection reset" after the "failed:" and "Crawl error: " prefixes.
TEST_F(RunStatusWriter, AFailureIsStoredOnOneLineWithItsCompletionTime) {
  set_run_failed(*db_, 7, AppError::crawl("fetch failed:\r\nconnection reset"));
  const RunRow run = row();
  EXPECT_EQ(run.status, "failed:Crawl error: fetch failed:  connection reset");
  EXPECT_TRUE(run.completed_at.has_value());
}

// The progress write still reports success although it changes nothing.
TEST_F(RunStatusWriter, ACancelledRunIsNeverWrittenAgain) {
  set_status_directly(kCancelledStatus);
  ASSERT_TRUE(set_run_status(*db_, 7, kScoringStatus).ok());
  set_run_failed(*db_, 7, AppError::crawl("late failure"));
  const RunRow run = row();
  EXPECT_EQ(run.status, "cancelled");
  EXPECT_EQ(run.completed_at, std::nullopt);
}

// Run 999 does not exist: both writes return quietly, and run 7 keeps the schema's default status
// "pending".
TEST_F(RunStatusWriter, AMissingRunIsNotAnError) {
  EXPECT_TRUE(set_run_status(*db_, 999, kScoringStatus).ok());
  set_run_failed(*db_, 999, AppError::crawl("x"));
  EXPECT_EQ(row().status, "pending");
}

// On a poisoned lock, progress writes return the database error "lock poisoned". The failure write
// neither throws nor clears the poisoned state.
TEST_F(RunStatusWriter, APoisonedLockFailsProgressWritesAndSilencesTheFailureWrite) {
  poison();
  const Status<> written = set_run_status(*db_, 7, kScoringStatus);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), AppError::database("lock poisoned"));
  EXPECT_NO_THROW(set_run_failed(*db_, 7, AppError::crawl("x")));
  EXPECT_TRUE(db_->is_poisoned());
}

TEST_F(RunStatusWriter, AFailureWriteThatTheDatabaseRefusesChangesNothingAndReturnsQuietly) {
  set_status_directly("crawling:0:1");
  {
    auto guard = db_->lock();
    ASSERT_TRUE(guard.ok());
    // The trigger aborts every UPDATE of runs with a disk-full message, so any status write is
    // refused by the database itself.
    ASSERT_TRUE(guard->connection()
                    .execute_batch("CREATE TRIGGER disk_full BEFORE UPDATE ON runs "
                                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                    .ok());
  }
  // The refused update leaves the progress status and NULL completion time in place, and a
  // database refusal does not poison the lock.
  EXPECT_NO_THROW(set_run_failed(*db_, 7, AppError::crawl("x")));
  EXPECT_EQ(row().status, "crawling:0:1");
  EXPECT_EQ(row().completed_at, std::nullopt);
  EXPECT_FALSE(db_->is_poisoned());
}

}  // namespace
}  // namespace zelqor::audit
