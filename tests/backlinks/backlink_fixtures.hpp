#pragma once

// Workspace rows the backlink tests start from: a target, a finished audit whose stored links
// seed a discovery, and backlink rows written directly.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_workspace.hpp"

namespace zelqor::backlinks::testing {

inline std::int64_t insert_target(db::DbState& db, const std::string& root_url) {
  EXPECT_TRUE(test_support::run_sql(db, "INSERT INTO targets (root_url) VALUES (?1)", root_url));
  return std::stoll(test_support::query_cell(db, "SELECT MAX(id) FROM targets"));
}

// Stores `links` of the run's one page as `page_links` rows of the given type.
inline void add_links(db::DbState& db, std::int64_t run_id, const std::vector<std::string>& links,
                      std::string_view link_type) {
  const std::string page_id = test_support::query_cell(db, "SELECT MIN(id) FROM pages WHERE run_id = " + std::to_string(run_id));
  for (const std::string& link : links) {
    EXPECT_TRUE(test_support::run_sql(
        db, "INSERT INTO page_links (run_id, page_id, to_url, link_type) VALUES (?1, ?2, ?3, ?4)", run_id,
        std::stoll(page_id), link, link_type));
  }
}

// A run of the target with the given status and one page holding `links` as 'external' rows.
// Returns the run id.
inline std::int64_t insert_run_with_links(db::DbState& db, std::int64_t target_id, std::string_view status,
                                          const std::vector<std::string>& links) {
  EXPECT_TRUE(test_support::run_sql(db, "INSERT INTO runs (target_id, mode, status) VALUES (?1, '\"SingleUrl\"', ?2)",
                                    target_id, status));
  const std::int64_t run_id = std::stoll(test_support::query_cell(db, "SELECT MAX(id) FROM runs"));
  EXPECT_TRUE(test_support::run_sql(db, "INSERT INTO pages (run_id, url) VALUES (?1, 'https://site.test/')", run_id));
  add_links(db, run_id, links, "external");
  return run_id;
}

}  // namespace zelqor::backlinks::testing
