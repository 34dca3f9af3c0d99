#pragma once

// A workspace file in a directory of its own for the run benchmarks, removed at the end.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/db_state.hpp"
#include "db/workspace.hpp"

namespace zelqor::bench {

class BenchWorkspace {
 public:
  explicit BenchWorkspace(const char* name)
      : dir_(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db_ = std::make_unique<db::DbState>(db::open_workspace_database(dir_).value());
  }
  ~BenchWorkspace() {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  BenchWorkspace(const BenchWorkspace&) = delete;
  BenchWorkspace& operator=(const BenchWorkspace&) = delete;

  db::DbState& db() { return *db_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<db::DbState> db_;
};

}  // namespace zelqor::bench
