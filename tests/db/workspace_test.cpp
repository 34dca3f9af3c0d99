/*
 * Tests open_workspace_database. It creates or opens zelq_audit.db in a directory, brings the
 * schema up to date, sets WAL journaling, foreign keys and a cache size, and recovers runs and
 * backlink discoveries left unfinished by an earlier process. Helper functions read object names
 * from sqlite_master, column lists from table_info and single cells as text. They report a bad
 * statement as a test failure instead of crashing. The tests cover a fresh start, a repeat open
 * that changes nothing, and migration of the oldest fixture compared column by column with a fresh
 * database. They also cover ensure_column, the recovery rules, and refusal of a foreign file or a
 * directory at the database path. Each test works in its own TempDir from the fixture.
 */
#include "db/workspace.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "db/migrations.hpp"
#include "db/recovery.hpp"
#include "db/schema.hpp"
#include "support/temp_dir.hpp"

namespace zelqor::db {
namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public ::testing::Test {
 protected:
  const test_support::TempDir dir_{"zelqor-db"};
};

// Names of all tables or indexes, depending on the bound type, excluding SQLite's internal
// "sqlite_" objects such as automatic indexes.
std::set<std::string> names_of(Connection& db, const char* type) {
  auto statement = db.prepare("SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%'");
  EXPECT_TRUE(statement->bind(1, type).ok());
  std::set<std::string> names;
  while (*statement->step()) names.insert(*statement->read_text(0));
  return names;
}

std::vector<std::string> columns_of(Connection& db, const std::string& table) {
  auto statement = db.prepare("PRAGMA table_info(" + table + ")");
  std::vector<std::string> names;
  while (*statement->step()) names.push_back(*statement->read_text(1));
  return names;
}

// The first cell of `sql`; a statement that fails is a test failure (a column a migration did
// not add, say), never a crash that takes the other tests with it.
std::string text_of(Connection& db, const std::string& sql) {
  auto statement = db.prepare(sql);
  if (!statement.ok()) {
    ADD_FAILURE() << sql << ": " << statement.error().message();
    return "<no statement>";
  }
  const auto stepped = statement->step();
  if (!stepped.ok() || !*stepped) {
    ADD_FAILURE() << sql << ": no row";
    return "<no row>";
  }
  const auto value = statement->read_optional_text(0);
  if (!value.ok()) {
    ADD_FAILURE() << sql << ": " << value.error().message();
    return "<unreadable>";
  }
  // A NULL cell comes back as the text "NULL", so it can be compared like any other value.
  return value->value_or("NULL");
}

TEST_F(WorkspaceTest, AFreshStartCreatesEveryTableIndexAndTheOwnerColumn) {
  auto db = open_workspace_database(dir_.path());
  ASSERT_TRUE(db.ok()) << db.error().display_text();
  // The database file name is fixed: zelq_audit.db directly in the given directory.
  EXPECT_TRUE(fs::exists(dir_.path() / "zelq_audit.db"));

  EXPECT_EQ(names_of(*db, "table"),
            (std::set<std::string>{"clients", "targets", "runs", "pages", "page_scores", "findings", "models",
                                   "checkpoints", "settings", "backlinks", "page_links", "run_evidence",
                                   "backlink_discoveries", "backlink_frontier"}));
  EXPECT_EQ(names_of(*db, "index"),
            (std::set<std::string>{"idx_runs_target_created", "idx_findings_run", "idx_findings_run_page",
                                   "idx_backlinks_target", "idx_page_links_run_type", "idx_pages_run_url",
                                   "idx_discoveries_target", "idx_frontier_status"}));
  // owner_sub is the last column of runs, so it is appended after every column the table was
  // created with.
  EXPECT_EQ(columns_of(*db, "runs").back(), "owner_sub");
  EXPECT_EQ(text_of(*db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(text_of(*db, "SELECT CAST(foreign_keys AS TEXT) FROM pragma_foreign_keys"), "1");
  auto cache = db->query("PRAGMA cache_size");
  ASSERT_TRUE(cache.ok() && cache->step().value_or(false));
  // -32768 is the same 32768 KiB cache size the Sqlite cache test sets by hand.
  EXPECT_EQ(cache->read_int64(0).value_or(0), -32768);
}

TEST_F(WorkspaceTest, ForeignKeysAreEnforced) {
  auto db = open_workspace_database(dir_.path());
  ASSERT_TRUE(db.ok());
  // No run with id 99 exists, so the page row breaks its foreign key and the insert fails.
  const auto orphan = db->execute("INSERT INTO pages (run_id, url) VALUES (?1, ?2)", 99, "https://a.test/");
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message(), "FOREIGN KEY constraint failed");
}

TEST_F(WorkspaceTest, ASecondStartChangesNothing) {
  std::string first_schema;
  {
    auto db = open_workspace_database(dir_.path());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->execute("INSERT INTO targets (root_url) VALUES ('https://a.test/')").ok());
    // Joins the CREATE text of every schema object; the second open must leave this text exactly
    // as it was, and keep the inserted row.
    first_schema = text_of(*db, "SELECT group_concat(sql, ';') FROM sqlite_master");
  }
  auto db = open_workspace_database(dir_.path());
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(text_of(*db, "SELECT group_concat(sql, ';') FROM sqlite_master"), first_schema);
  EXPECT_EQ(text_of(*db, "SELECT root_url FROM targets"), "https://a.test/");
}

// A table's columns as PRAGMA table_info describes them, name first, in name order: where a
// migration appended a column does not matter, its type, NOT NULL, default and key do.
std::set<std::string> column_descriptions(Connection& db, const std::string& table) {
  // Builds one text per column from table_info, for example "x|TEXT|0|NULL|0" for a nullable,
  // non-key TEXT column x with no default. "notnull" is quoted so it is read as the column name.
  auto statement = db.prepare("SELECT name || '|' || type || '|' || \"notnull\" || '|' || "
                              "coalesce(dflt_value, 'NULL') || '|' || pk FROM pragma_table_info(?1)");
  EXPECT_TRUE(statement->bind(1, table).ok());
  std::set<std::string> columns;
  while (*statement->step()) columns.insert(*statement->read_text(0));
  return columns;
}

std::string sql_of_index(Connection& db, const std::string& index) {
  // The CREATE text of an index, looked up by name; the callers pass only names read from
  // sqlite_master.
  return text_of(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = '" + index + "'");
}

// Opening the oldest workspace we support (frozen SQL text with rows in it) yields exactly the
// schema a fresh start creates: every table with every column as the current schema defines it,
// every index, and the recovery of what the old process left unfinished. Nothing here reads the
// migration list, so a migration dropped from it shows as a missing column.
TEST_F(WorkspaceTest, TheOldestWorkspaceOpensIntoTheCurrentSchema) {
  // ZELQOR_TEST_SOURCE_DIR comes from the build. The fixture is the old schema and rows as frozen
  // SQL text.
  std::ifstream file(fs::path(ZELQOR_TEST_SOURCE_DIR) / "fixtures" / "oldest_workspace.sql");
  ASSERT_TRUE(file) << "fixture missing";
  const std::string oldest((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const fs::path old_dir = dir_.path() / "old";
  const fs::path fresh_dir = dir_.path() / "fresh";
  fs::create_directories(old_dir);
  fs::create_directories(fresh_dir);
  {
    // The old database is built with a bare Connection, so no migration runs before
    // open_workspace_database. The scope closes it first.
    auto old = Connection::open(old_dir / "zelq_audit.db");
    ASSERT_TRUE(old.ok());
    ASSERT_TRUE(old->execute_batch(oldest).ok());
  }
  auto migrated = open_workspace_database(old_dir);
  ASSERT_TRUE(migrated.ok()) << migrated.error().display_text();
  // A fresh workspace in a separate directory serves as the reference schema.
  auto fresh = open_workspace_database(fresh_dir);
  ASSERT_TRUE(fresh.ok()) << fresh.error().display_text();

  const std::set<std::string> tables = names_of(*fresh, "table");
  EXPECT_EQ(names_of(*migrated, "table"), tables);
  for (const std::string& table : tables) {
    // Compared per table and as sets, so a missing column, a different type or default, or a
    // changed key shows up with the table's name.
    EXPECT_EQ(column_descriptions(*migrated, table), column_descriptions(*fresh, table)) << table;
  }
  const std::set<std::string> indexes = names_of(*fresh, "index");
  EXPECT_EQ(names_of(*migrated, "index"), indexes);
  for (const std::string& index : indexes) EXPECT_EQ(sql_of_index(*migrated, index), sql_of_index(*fresh, index));

  // The rows stay, the new columns hold their defaults, and the unfinished run is failed.
  EXPECT_EQ(text_of(*migrated, "SELECT group_concat(id || ':' || status || ':' || local_applicable || ':' || "
                               "quote(score_generative) || ':' || quote(owner_sub), ' ') FROM runs"),
            "1:done:1:NULL:NULL 2:failed:Audit was interrupted before completion.:1:NULL:NULL "
            "3:cancelled:1:NULL:NULL");
  EXPECT_EQ(text_of(*migrated, "SELECT completed_at FROM runs WHERE id = 1"), "2024-01-02 03:04:05");
  // Recovery also sets completed_at on the run it fails, while run 1 keeps its original timestamp.
  EXPECT_NE(text_of(*migrated, "SELECT completed_at FROM runs WHERE id = 2"), "NULL");
  // Pages take the new columns' defaults: requested_url NULL, depth 0, in_sitemap 0, indexable 1,
  // internal_links 0, internal_authority 0.0, response_ms NULL.
  EXPECT_EQ(text_of(*migrated, "SELECT printf('%s|%d|%d|%d|%d|%.1f|%s', quote(requested_url), depth, in_sitemap, "
                               "indexable, internal_links, internal_authority, quote(response_ms)) FROM pages"),
            "NULL|0|0|1|0|0.0|NULL");
  // recommendation defaults to empty text, not NULL.
  EXPECT_EQ(text_of(*migrated, "SELECT quote(recommendation) FROM findings"), "''");
  EXPECT_EQ(text_of(*migrated, "SELECT origin FROM backlinks"), "manual");
  EXPECT_EQ(text_of(*migrated, "SELECT CAST(count(*) AS TEXT) FROM page_scores"), "1");
  EXPECT_EQ(text_of(*migrated, "PRAGMA integrity_check"), "ok");
}

TEST_F(WorkspaceTest, EnsureColumnReportsAnAlterFailure) {
  auto db = Connection::open_in_memory();
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->execute_batch("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)").ok());
  // The second call with the same column succeeds without adding anything, as the column list
  // shows.
  ASSERT_TRUE(ensure_column(*db, "t", "b", "TEXT").ok());
  ASSERT_TRUE(ensure_column(*db, "t", "b", "TEXT").ok());
  EXPECT_EQ(columns_of(*db, "t"), (std::vector<std::string>{"a", "b"}));
  // A NOT NULL column without a default cannot be appended to a table with rows.
  const auto failed = ensure_column(*db, "t", "c", "TEXT NOT NULL");
  ASSERT_FALSE(failed.ok());
  // SQLite's own message is passed through unchanged.
  EXPECT_EQ(failed.error().message(), "Cannot add a NOT NULL column with default value NULL");
}

TEST_F(WorkspaceTest, RecoveryFailsOnlyUnfinishedRunsAndDiscoveries) {
  struct RunCase {
    const char* before;
    const char* after;
  };
  // pending, scoring and any "name:progress" text with a colon are unfinished and get failed.
  // Terminal statuses, unknown texts and a bare "crawling" without a colon stay as they are.
  const RunCase runs[] = {
      {"pending", "failed:Audit was interrupted before completion."},
      {"scoring", "failed:Audit was interrupted before completion."},
      {"crawling:3:10", "failed:Audit was interrupted before completion."},
      {"analyzing:0:1", "failed:Audit was interrupted before completion."},
      {"done", "done"},
      {"cancelled", "cancelled"},
      {"failed:Crawl error: boom", "failed:Crawl error: boom"},
      {"something else", "something else"},
      {"crawling", "crawling"},  // no colon: not a progress text
  };
  struct DiscoveryCase {
    const char* before;
    const char* after;
    const char* detail;
  };
  const DiscoveryCase discoveries[] = {
      {"pending", "failed", "Discovery was interrupted before completion."},
      {"running", "failed", "Discovery was interrupted before completion."},
      {"done", "done", "kept"},
      {"cancelled", "cancelled", "kept"},
      {"failed", "failed", "kept"},
  };
  {
    auto db = open_workspace_database(dir_.path());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->execute("INSERT INTO targets (id, root_url) VALUES (1, 'https://a.test/')").ok());
    for (const RunCase& run : runs) {
      // mode is stored as the JSON text "Full", with its quotes.
      ASSERT_TRUE(db->execute("INSERT INTO runs (target_id, mode, status) VALUES (1, '\"Full\"', ?1)", run.before).ok());
    }
    for (const DiscoveryCase& discovery : discoveries) {
      ASSERT_TRUE(db->execute("INSERT INTO backlink_discoveries (target_id, status, max_pages, detail) "
                              "VALUES (1, ?1, 50, 'kept')",
                              discovery.before)
                      .ok());
    }
  }
  // Reopening the same directory runs recovery on the rows written above.
  auto db = open_workspace_database(dir_.path());
  ASSERT_TRUE(db.ok());
  auto run_rows = db->prepare("SELECT status, completed_at IS NOT NULL FROM runs ORDER BY id");
  for (const RunCase& run : runs) {
    ASSERT_TRUE(*run_rows->step());
    EXPECT_EQ(*run_rows->read_text(0), run.after) << run.before;
    // completed_at is set exactly on the runs whose status recovery changed.
    EXPECT_EQ(*run_rows->read_int64(1), std::string(run.before) != run.after ? 1 : 0) << run.before;
  }
  auto discovery_rows = db->prepare("SELECT status, detail, completed_at IS NOT NULL FROM backlink_discoveries ORDER BY id");
  for (const DiscoveryCase& discovery : discoveries) {
    ASSERT_TRUE(*discovery_rows->step());
    EXPECT_EQ(*discovery_rows->read_text(0), discovery.after) << discovery.before;
    EXPECT_EQ(*discovery_rows->read_text(1), discovery.detail) << discovery.before;
    // Only pending and running discoveries get the interruption detail and a completed_at. A
    // discovery already failed keeps its detail and has none.
    EXPECT_EQ(*discovery_rows->read_int64(2), std::string(discovery.detail) == "kept" ? 0 : 1) << discovery.before;
  }
}

TEST_F(WorkspaceTest, AForeignFileIsRefusedAndLeftAsItWas) {
  const std::string foreign = "This is a text file, not a workspace.\n";
  { std::ofstream(dir_.path() / "zelq_audit.db") << foreign; }
  const auto db = open_workspace_database(dir_.path());
  // SQLite's message is returned, and the file's bytes are still exactly the text written before
  // the open.
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().message(), "file is not a database");
  std::ifstream in(dir_.path() / "zelq_audit.db");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), foreign);
}

TEST_F(WorkspaceTest, ADirectoryAtTheFilePathIsRefused) {
  fs::create_directories(dir_.path() / "zelq_audit.db");
  const auto db = open_workspace_database(dir_.path());
  // A directory at the file path cannot be opened, and the error carries SQLite's open failure
  // message.
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().message(), "unable to open database file");
}

}  // namespace
}  // namespace zelqor::db
