/*
 * Tests the Connection and statement wrapper over SQLite. It covers positional binding of C++
 * values, typed column reads that refuse any other storage type, error messages passed through
 * from the library, transactions that roll back unless committed, and releasing the page cache.
 * Every call returns a result checked with ok(). Tests use an in-memory database except the cache
 * test, which needs a file.
 */
#include "db/sqlite.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace zelqor::db {
namespace {

// Opens an in-memory database and records a failed open as a test failure.
Connection memory_db() {
  auto connection = Connection::open_in_memory();
  EXPECT_TRUE(connection.ok());
  return std::move(connection).value();
}

TEST(Sqlite, BindsByPositionAndReadsBack) {
  Connection db = memory_db();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)").ok());
  // Binds, in order, an int64, a double, a string, a Blob and an empty optional; the empty
  // optional stores NULL in column n.
  const auto changed = db.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", std::int64_t{-7}, 2.5,
                                  std::string("caf\xc3\xa9"), Blob{{0, 1, 2}}, std::optional<std::string>());
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(*changed, 1);
  // The first row of a new table gets rowid 1.
  EXPECT_EQ(db.last_insert_rowid(), 1);

  // A plain int binds as an integer, so it matches the stored -7.
  auto statement = db.query("SELECT i, r, s, b, n FROM t WHERE i = ?1", -7);
  ASSERT_TRUE(statement.ok());
  ASSERT_TRUE(*statement->step());
  EXPECT_EQ(*statement->read_int64(0), -7);
  EXPECT_EQ(*statement->read_double(1), 2.5);
  EXPECT_EQ(*statement->read_text(2), "caf\xc3\xa9");
  EXPECT_EQ(statement->read_blob(3)->bytes, (std::vector<std::uint8_t>{0, 1, 2}));
  // read_optional_text gives nullopt for NULL and the text otherwise; read_text would refuse the
  // NULL.
  EXPECT_EQ(*statement->read_optional_text(4), std::nullopt);
  EXPECT_EQ(*statement->read_optional_text(2), std::optional<std::string>("caf\xc3\xa9"));
  // The second step returns false because only one row matches.
  EXPECT_FALSE(*statement->step());
}

// An empty view may carry no pointer at all; SQLite would take that for NULL.
TEST(Sqlite, AnEmptyTextBindsAsEmptyTextNeverNull) {
  Connection db = memory_db();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t (s TEXT NOT NULL)").ok());
  // A default-constructed string_view and an empty string are both bound. The NOT NULL column and
  // the count of 2 below show that both were stored as empty text.
  ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?1)", std::string_view()).ok());
  ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?1)", std::string()).ok());
  auto statement = db.query("SELECT count(*) FROM t WHERE s = ''");
  ASSERT_TRUE(statement.ok());
  ASSERT_TRUE(*statement->step());
  EXPECT_EQ(*statement->read_int64(0), 2);
}

TEST(Sqlite, ReadsNeverConvertBetweenStorageTypes) {
  Connection db = memory_db();
  // The column storage types are integer, real, text '12', NULL, blob, integer 2; index 6 does not
  // exist.
  auto statement = db.prepare("SELECT 1, 1.5, '12', NULL, x'00', 2");
  ASSERT_TRUE(statement.ok());
  ASSERT_TRUE(*statement->step());

  struct Case {
    const char* what;
    bool read_ok;
  };
  // Each read asks for a type other than the one stored, so every one must fail. Numeric text is
  // not parsed as an integer. read_bool takes a true read back as 1, but refuses 2.
  const Case cases[] = {
      {"integer as text", statement->read_text(0).ok()},
      {"integer as real", statement->read_double(0).ok()},
      {"real as integer", statement->read_int64(1).ok()},
      {"numeric text as integer", statement->read_int64(2).ok()},
      {"null as required integer", statement->read_int64(3).ok()},
      {"null as required text", statement->read_text(3).ok()},
      {"blob as text", statement->read_text(4).ok()},
      {"text as optional integer", statement->read_optional_int64(2).ok()},
      {"2 as boolean", statement->read_bool(5).ok()},
      {"column past the end", statement->read_int64(6).ok()},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.read_ok) << c.what;

  const auto error = statement->read_text(0).error();
  EXPECT_EQ(error.kind(), ErrorKind::Database);
  // The message names the stored type, the index, the column name (SQLite names an expression
  // column by its text, here "1") and the expected type.
  EXPECT_EQ(error.message(), "Invalid column type Integer at index: 0, name: 1, expected Text");
}

TEST(Sqlite, FailuresCarryTheLibraryMessage) {
  Connection db = memory_db();
  const auto bad = db.prepare("SELEC 1");
  ASSERT_FALSE(bad.ok());
  // display_text adds the "Database error: " prefix to SQLite's own message.
  EXPECT_EQ(bad.error().display_text(), "Database error: near \"SELEC\": syntax error");

  ASSERT_TRUE(db.execute_batch("CREATE TABLE u (k TEXT UNIQUE)").ok());
  ASSERT_TRUE(db.execute("INSERT INTO u VALUES (?1)", "a").ok());
  const auto duplicate = db.execute("INSERT INTO u VALUES (?1)", "a");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message(), "UNIQUE constraint failed: u.k");
}

TEST(Sqlite, IntegersOfEveryWidthBindAsInteger) {
  Connection db = memory_db();
  auto statement = db.prepare("SELECT ?1, ?2, ?3, ?4, ?5");
  // 4,000,000,000 does not fit in 32 bits but fits in int64. size_t, int and int64 bind as
  // integers, and true binds as 1.
  ASSERT_TRUE(statement->bind_all(std::uint32_t{4'000'000'000}, std::size_t{7}, -3, true, std::int64_t{-1}).ok());
  ASSERT_TRUE(*statement->step());
  EXPECT_EQ(*statement->read_int64(0), 4'000'000'000);
  EXPECT_EQ(*statement->read_int64(1), 7);
  EXPECT_EQ(*statement->read_int64(2), -3);
  EXPECT_TRUE(*statement->read_bool(3));
  EXPECT_EQ(*statement->read_int64(4), -1);
  auto too_large = db.prepare("SELECT ?1");
  // UINT64_MAX is larger than any int64, so binding it fails instead of wrapping to a negative
  // value.
  EXPECT_FALSE(too_large->bind(1, UINT64_MAX).ok());
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  Connection db = memory_db();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t (v INTEGER)").ok());
  {
    // This transaction leaves scope without commit, so its insert of 1 is rolled back.
    auto tx = db.begin_transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (1)").ok());
  }
  {
    auto tx = db.begin_transaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (2)").ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  auto count = db.prepare("SELECT group_concat(v) FROM t");
  ASSERT_TRUE(*count->step());
  // Only the committed row remains, so group_concat gives "2".
  EXPECT_EQ(*count->read_text(0), "2");
}

TEST(Sqlite, ReleasingTheCacheFreesItsPagesAndKeepsEveryRow) {
  const test_support::TempDir dir("zelqor-sqlite-cache");
  auto opened = Connection::open(dir.path() / "cache.db");
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  Connection connection = std::move(opened).value();
  // A negative cache_size is a size in KiB, here 32768 KiB, which is large enough to hold the
  // 4,000,000 bytes inserted below.
  ASSERT_TRUE(connection.execute_batch("PRAGMA cache_size=-32768; CREATE TABLE t (text TEXT NOT NULL);").ok());
  {
    auto transaction = connection.begin_transaction();
    ASSERT_TRUE(transaction.ok());
    // 2000 rows of 2000 bytes each go in one transaction, so total_length should be 2000 × 2000 =
    // 4,000,000.
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(connection.execute("INSERT INTO t VALUES (?1)", std::string(2000, 'a')).ok());
    ASSERT_TRUE(transaction->commit().ok());
  }
  const auto total_length = [&connection] {
    auto sum = connection.query("SELECT sum(length(text)) FROM t");
    EXPECT_TRUE(sum.ok() && sum->step().value_or(false));
    return sum->read_int64(0).value_or(-1);
  };
  ASSERT_EQ(total_length(), 2000 * 2000);
  // After the insert and the full read, more than 2,000,000 bytes sit in the page cache.
  ASSERT_GT(connection.cache_bytes(), 2'000'000);

  connection.release_cache_memory();
  // Once released, the cache holds under 100,000 bytes. The next sum then reads every row back
  // from the file.
  EXPECT_LT(connection.cache_bytes(), 100'000);
  EXPECT_EQ(total_length(), 2000 * 2000);
}

}  // namespace
}  // namespace zelqor::db
