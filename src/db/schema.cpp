/*
 * Holds the workspace's CREATE TABLE and CREATE INDEX text and runs it in one pass. create_schema
 * executes every table statement, then every index statement, so each index finds its table
 * already present. Foreign keys tie targets to clients, runs to targets, pages and findings to
 * runs, and score, link, evidence, checkpoint, backlink and frontier rows to their parents,
 * several with ON DELETE CASCADE; SQLite enforces these only on a connection where foreign keys
 * are switched on, as kConnectionPragmas does. All columns that kColumnMigrations adds, except
 * runs.owner_sub, are already in these statements, so ensure_column finds them and skips them on a
 * fresh workspace.
 */
#include "db/schema.hpp"

namespace zelqor::db {

// Each table comes after every table it references. Because of IF NOT EXISTS, an existing table
// keeps its old column set, and new columns reach it only through kColumnMigrations. page_scores
// bounds every score to 0..100 with CHECK; the local and answer-engine sub-scores may be NULL.
// backlinks allows one row per target and source URL, page_links one per run, page and
// destination, and backlink_frontier one per discovery and URL, so a repeated plain INSERT of the
// same key fails with a constraint error. settings is keyed by its key text.
const std::array<std::string_view, 14> kTableStatements = {
    R"(CREATE TABLE IF NOT EXISTS clients (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS targets (
  id INTEGER PRIMARY KEY,
  client_id INTEGER REFERENCES clients(id),
  root_url TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY,
  target_id INTEGER NOT NULL REFERENCES targets(id),
  mode TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  completed_at TEXT,
  local_applicable INTEGER NOT NULL DEFAULT 1,
  score_seo INTEGER,
  score_geo INTEGER,
  score_generative INTEGER,
  score_aeo INTEGER,
  score_overall INTEGER
))",
    R"(CREATE TABLE IF NOT EXISTS pages (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  url TEXT NOT NULL,
  status_code INTEGER,
  fetch_error TEXT,
  requested_url TEXT,
  canonical_url TEXT,
  content_type TEXT,
  x_robots_tag TEXT,
  depth INTEGER NOT NULL DEFAULT 0,
  response_ms INTEGER,
  html_bytes INTEGER,
  in_sitemap INTEGER NOT NULL DEFAULT 0,
  indexable INTEGER NOT NULL DEFAULT 1,
  internal_authority REAL NOT NULL DEFAULT 0,
  internal_links INTEGER NOT NULL DEFAULT 0,
  external_links INTEGER NOT NULL DEFAULT 0,
  unique_internal_links INTEGER NOT NULL DEFAULT 0,
  unique_external_links INTEGER NOT NULL DEFAULT 0,
  crawled_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS page_scores (
  page_id INTEGER PRIMARY KEY REFERENCES pages(id) ON DELETE CASCADE,
  score_seo INTEGER NOT NULL CHECK(score_seo BETWEEN 0 AND 100),
  score_local INTEGER CHECK(score_local BETWEEN 0 AND 100),
  score_generative INTEGER CHECK(score_generative BETWEEN 0 AND 100),
  score_aeo INTEGER NOT NULL CHECK(score_aeo BETWEEN 0 AND 100),
  score_overall INTEGER NOT NULL CHECK(score_overall BETWEEN 0 AND 100),
  seo_technical INTEGER NOT NULL CHECK(seo_technical BETWEEN 0 AND 100),
  seo_on_page INTEGER NOT NULL CHECK(seo_on_page BETWEEN 0 AND 100),
  seo_content INTEGER NOT NULL CHECK(seo_content BETWEEN 0 AND 100),
  local_nap INTEGER CHECK(local_nap BETWEEN 0 AND 100),
  local_schema INTEGER CHECK(local_schema BETWEEN 0 AND 100),
  local_relevance INTEGER CHECK(local_relevance BETWEEN 0 AND 100),
  generative_extractability INTEGER NOT NULL CHECK(generative_extractability BETWEEN 0 AND 100),
  generative_entity_clarity INTEGER NOT NULL CHECK(generative_entity_clarity BETWEEN 0 AND 100),
  generative_source_quality INTEGER NOT NULL CHECK(generative_source_quality BETWEEN 0 AND 100),
  aeo_schema INTEGER CHECK(aeo_schema BETWEEN 0 AND 100),
  aeo_answer_patterns INTEGER CHECK(aeo_answer_patterns BETWEEN 0 AND 100),
  aeo_entity_coverage INTEGER CHECK(aeo_entity_coverage BETWEEN 0 AND 100)
))",
    R"(CREATE TABLE IF NOT EXISTS findings (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  page_id INTEGER REFERENCES pages(id),
  category TEXT NOT NULL,
  severity TEXT NOT NULL,
  code TEXT NOT NULL,
  title TEXT NOT NULL,
  detail TEXT NOT NULL,
  recommendation TEXT NOT NULL DEFAULT '',
  evidence TEXT
))",
    R"(CREATE TABLE IF NOT EXISTS models (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  quant TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  source_url TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  tokens_per_sec REAL,
  is_active INTEGER NOT NULL DEFAULT 0,
  installed_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS checkpoints (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  stage TEXT NOT NULL,
  page_id INTEGER REFERENCES pages(id),
  data TEXT NOT NULL,
  saved_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
))",
    R"(CREATE TABLE IF NOT EXISTS backlinks (
  id INTEGER PRIMARY KEY,
  target_id INTEGER NOT NULL REFERENCES targets(id) ON DELETE CASCADE,
  source_url TEXT NOT NULL,
  status TEXT NOT NULL,
  anchor_text TEXT,
  rel TEXT,
  http_status INTEGER,
  detail TEXT,
  origin TEXT NOT NULL DEFAULT 'manual',
  checked_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE(target_id, source_url)
))",
    R"(CREATE TABLE IF NOT EXISTS page_links (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  page_id INTEGER NOT NULL REFERENCES pages(id) ON DELETE CASCADE,
  to_url TEXT NOT NULL,
  link_type TEXT NOT NULL,
  UNIQUE(run_id, page_id, to_url)
))",
    R"(CREATE TABLE IF NOT EXISTS run_evidence (
  run_id INTEGER PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,
  summary TEXT NOT NULL
))",
    R"(CREATE TABLE IF NOT EXISTS backlink_discoveries (
  id INTEGER PRIMARY KEY,
  target_id INTEGER NOT NULL REFERENCES targets(id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'pending',
  pages_scanned INTEGER NOT NULL DEFAULT 0,
  sources_found INTEGER NOT NULL DEFAULT 0,
  max_pages INTEGER NOT NULL,
  started_at TEXT NOT NULL DEFAULT (datetime('now')),
  completed_at TEXT,
  detail TEXT
))",
    R"(CREATE TABLE IF NOT EXISTS backlink_frontier (
  discovery_id INTEGER NOT NULL REFERENCES backlink_discoveries(id) ON DELETE CASCADE,
  url TEXT NOT NULL,
  depth INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  detail TEXT,
  PRIMARY KEY(discovery_id, url)
))",
};

// Each index leads with the run, target or discovery id; the DESC on created_at, checked_at and
// started_at keeps each target's rows newest first within the index.
const std::array<std::string_view, 8> kIndexStatements = {
    "CREATE INDEX IF NOT EXISTS idx_runs_target_created ON runs(target_id, created_at DESC)",
    "CREATE INDEX IF NOT EXISTS idx_findings_run ON findings(run_id)",
    "CREATE INDEX IF NOT EXISTS idx_findings_run_page ON findings(run_id, page_id)",
    "CREATE INDEX IF NOT EXISTS idx_backlinks_target ON backlinks(target_id, checked_at DESC)",
    "CREATE INDEX IF NOT EXISTS idx_page_links_run_type ON page_links(run_id, link_type)",
    "CREATE INDEX IF NOT EXISTS idx_pages_run_url ON pages(run_id, url)",
    "CREATE INDEX IF NOT EXISTS idx_discoveries_target ON backlink_discoveries(target_id, started_at DESC)",
    "CREATE INDEX IF NOT EXISTS idx_frontier_status ON backlink_frontier(discovery_id, status)",
};

// Nothing wraps the loops in a transaction, so when a statement fails, the tables and indexes
// created before it remain.
Status<> create_schema(Connection& connection) {
  // Each statement goes to execute_batch on its own, and the first error returns at once, skipping
  // the statements after it.
  for (const std::string_view statement : kTableStatements) ZQ_TRY_STATUS(connection.execute_batch(statement));
  for (const std::string_view statement : kIndexStatements) ZQ_TRY_STATUS(connection.execute_batch(statement));
  return {};
}

}  // namespace zelqor::db
