#pragma once

// The whole workspace as one text (schema and every row of every table, in row order), so that a
// test can show that something did not change it, beside PRAGMA integrity_check and a seed of
// rows in every table the commands read.

#include <cstdlib>
#include <string>
#include <string_view>

#include "db/db_state.hpp"
#include "settings/settings.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::system_tests {

inline std::string workspace_dump(db::DbState& db) {
  std::string dump;
  const auto objects = test_support::query_cells(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
  for (const auto& object : objects) {
    dump += object[0] + " " + object[1] + ": " + object[2] + "\n";
    if (object[0] != "table" || object[1].starts_with("sqlite_")) continue;
    for (const auto& row : test_support::query_cells(db, "SELECT * FROM \"" + object[1] + "\" ORDER BY rowid")) {
      dump += "  ";
      for (const auto& cell : row) dump += cell + "|";
      dump += "\n";
    }
  }
  return dump;
}

inline std::string integrity_check(db::DbState& db) { return test_support::query_cell(db, "PRAGMA integrity_check"); }

// One site with a finished audit (page, scores, findings, links, evidence), a cancelled run, a
// backlink, a finished discovery with its frontier, saved settings and a catalogued model.
inline void seed_workspace(db::DbState& db) {
  constexpr std::string_view kSeed = R"sql(
    INSERT INTO targets(id, root_url) VALUES (1, 'https://seed.example/');
    INSERT INTO runs(id, target_id, mode, status, completed_at, local_applicable, score_seo, score_geo,
                     score_generative, score_aeo, score_overall)
      VALUES (1, 1, '"SingleUrl"', 'done', datetime('now'), 0, 80, NULL, 70, 60, 72);
    INSERT INTO runs(id, target_id, mode, status) VALUES (2, 1, '"SingleUrl"', 'cancelled');
    INSERT INTO pages(id, run_id, url, status_code, html_bytes) VALUES (1, 1, 'https://seed.example/', 200, 1234);
    INSERT INTO page_scores(page_id, score_seo, score_aeo, score_overall, seo_technical, seo_on_page, seo_content,
                            generative_extractability, generative_entity_clarity, generative_source_quality)
      VALUES (1, 80, 60, 72, 90, 70, 80, 50, 50, 50);
    INSERT INTO findings(run_id, page_id, category, severity, code, title, detail, recommendation)
      VALUES (1, 1, 'Seo', 'Warning', 'TITLE_MISSING', 'Title missing', 'No title.', 'Add a title.');
    INSERT INTO page_links(run_id, page_id, to_url, link_type) VALUES (1, 1, 'https://cited.example/a', 'external');
    INSERT INTO run_evidence(run_id, summary) VALUES (1, '{}');
    INSERT INTO backlinks(target_id, source_url, status, anchor_text, http_status, origin)
      VALUES (1, 'https://cited.example/a', 'live', 'Seed', 200, 'manual');
    INSERT INTO backlink_discoveries(id, target_id, status, pages_scanned, sources_found, max_pages, completed_at)
      VALUES (1, 1, 'done', 3, 1, 50, datetime('now'));
    INSERT INTO backlink_frontier(discovery_id, url, depth, status) VALUES (1, 'https://cited.example/a', 0, 'done');
    INSERT INTO models(id, name, quant, size_bytes, source_url, sha256)
      VALUES (1, 'seed-model', 'Q4_K_M', 1000000, 'https://models.example/seed.gguf', 'abc');
  )sql";
  const std::string settings = settings::settings_json(settings::Settings{});
  auto guard = db.lock();
  if (!guard.ok() || !(*guard)->execute_batch(kSeed).ok() ||
      !(*guard)->execute("INSERT INTO settings(key, value) VALUES ('app_settings', ?1)", settings).ok()) {
    std::abort();
  }
}

}  // namespace zelqor::system_tests
