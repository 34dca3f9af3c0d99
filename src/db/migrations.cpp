#include "db/migrations.hpp"

#include <string>

namespace zelqor::db {

// Each row is table, column and type clause; every NOT NULL column carries a non-null DEFAULT,
// because SQLite refuses to add a NOT NULL column without one.
const std::array<ColumnMigration, 19> kColumnMigrations = {{
    {"runs", "local_applicable", "INTEGER NOT NULL DEFAULT 1"},
    {"runs", "score_generative", "INTEGER"},
    {"findings", "recommendation", "TEXT NOT NULL DEFAULT ''"},
    {"pages", "requested_url", "TEXT"},
    {"pages", "canonical_url", "TEXT"},
    {"pages", "content_type", "TEXT"},
    {"pages", "x_robots_tag", "TEXT"},
    {"pages", "depth", "INTEGER NOT NULL DEFAULT 0"},
    {"pages", "response_ms", "INTEGER"},
    {"pages", "html_bytes", "INTEGER"},
    {"pages", "in_sitemap", "INTEGER NOT NULL DEFAULT 0"},
    {"pages", "indexable", "INTEGER NOT NULL DEFAULT 1"},
    {"pages", "internal_authority", "REAL NOT NULL DEFAULT 0"},
    {"pages", "internal_links", "INTEGER NOT NULL DEFAULT 0"},
    {"pages", "external_links", "INTEGER NOT NULL DEFAULT 0"},
    {"pages", "unique_internal_links", "INTEGER NOT NULL DEFAULT 0"},
    {"pages", "unique_external_links", "INTEGER NOT NULL DEFAULT 0"},
    {"backlinks", "origin", "TEXT NOT NULL DEFAULT 'manual'"},
    {"runs", "owner_sub", "TEXT"},
}};

Status<> ensure_column(Connection& connection, std::string_view table, std::string_view column,
                       std::string_view definition) {
  Statement info = ZQ_TRY(connection.prepare("PRAGMA table_info(" + std::string(table) + ")"));
  while (ZQ_TRY(info.step())) {
    // The second result column is the column name; a row whose name cannot be read is skipped.
    const auto name = info.read_text(1);
    // The name comparison is byte-exact against the given column.
    if (name.ok() && *name == column) return {};
  }
  std::string alter = "ALTER TABLE ";
  alter.append(table).append(" ADD COLUMN ").append(column).append(" ").append(definition);
  return connection.execute_batch(alter);
}

Status<> run_migrations(Connection& connection) {
  for (const ColumnMigration& migration : kColumnMigrations) {
    ZQ_TRY_STATUS(ensure_column(connection, migration.table, migration.column, migration.definition));
  }
  return {};
}

}  // namespace zelqor::db
