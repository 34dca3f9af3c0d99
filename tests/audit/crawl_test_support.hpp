#pragma once

// Shared pieces of the site crawl tests: a pacing with a clock that only the test moves, and a
// workspace whose run keeps a log of every status text written to it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audit/crawl_pacing.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::audit::testing {

// Each reading of the clock moves it on by `tick`; pauses are recorded and move it on by their
// length. Nothing ever sleeps.
class FakePacing final : public CrawlPacing {
 public:
  explicit FakePacing(Clock::duration tick = std::chrono::milliseconds(100)) : ticks_{tick} {}
  // The clock moves by each of `ticks` in turn, then by the last one; each pause lasts `late`
  // longer than asked, as a real sleep's wake-up may.
  FakePacing(std::vector<Clock::duration> ticks, Clock::duration late) : ticks_(std::move(ticks)), late_(late) {}
  [[nodiscard]] Clock::time_point now() const override {
    now_ += ticks_[std::min(reads_++, ticks_.size() - 1)];
    return now_;
  }
  void pause(Clock::duration duration) override {
    pauses.push_back(duration);
    now_ += duration + late_;
  }

  std::vector<Clock::duration> pauses;

 private:
  std::vector<Clock::duration> ticks_;
  Clock::duration late_{};
  mutable std::size_t reads_ = 0;
  mutable Clock::time_point now_{};
};

// A workspace with target 1 and run `run_id` (mode SiteCrawl), where a trigger keeps every status
// the run is given, in order, in the table status_log.
inline std::unique_ptr<db::DbState> workspace_with_status_log(std::int64_t run_id = 1) {
  auto db = test_support::make_test_workspace();
  test_support::run_sql(*db, "INSERT INTO targets (id, root_url) VALUES (1, 'http://127.0.0.1/')");
  test_support::run_sql(*db,
                        "INSERT INTO runs (id, target_id, mode, local_applicable) "
                        "VALUES (?1, 1, '{\"SiteCrawl\":{\"max_pages\":20}}', 0)",
                        run_id);
  test_support::run_sql(*db, "CREATE TABLE status_log (id INTEGER PRIMARY KEY, status TEXT NOT NULL)");
  test_support::run_sql(*db,
                        "CREATE TRIGGER keep_status AFTER UPDATE OF status ON runs "
                        "BEGIN INSERT INTO status_log (status) VALUES (NEW.status); END");
  return db;
}

inline std::vector<std::string> status_log(db::DbState& db) {
  std::vector<std::string> statuses;
  for (const auto& row : test_support::query_cells(db, "SELECT status FROM status_log ORDER BY id")) {
    statuses.push_back(row.at(0));
  }
  return statuses;
}

}  // namespace zelqor::audit::testing
