#pragma once

// AppContext: everything the commands and background tasks share for the life of the process:
// the workspace (its lock and DbState), the sign-in state, the task runtime, the owner of the
// background threads, the addresses of outside services and the one stop signal of the process,
// which every transfer, wait and long loop of a command or a background task consults. stop()
// (and the destructor) ends everything in a safe order: the stop first, so that nothing in flight
// runs on to its time limit, then command tasks, then background tasks; the members then close
// the database and release the workspace lock.

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_config.hpp"
#include "app/task_runtime.hpp"
#include "app/workspace_lock.hpp"
#include "audit/audit_task.hpp"
#include "auth/auth_state.hpp"
#include "backlinks/discovery_crawl.hpp"
#include "base/background_tasks.hpp"
#include "base/debounced_action.hpp"
#include "crawler/html_document.hpp"
#include "db/db_state.hpp"
#include "domain/lookup_services.hpp"
#include "runs/live_runs.hpp"

namespace zelqor::app {

// Outside services. Empty means the service's public default; tests and the ZELQ_* variables
// point them at fakes on 127.0.0.1.
struct ServiceEndpoints {
  std::string dns_over_https;     // ZELQ_DOH_URL
  std::string rdap_bootstrap;     // ZELQ_RDAP_BOOTSTRAP_URL
  std::string identity_provider;  // ZELQ_IDP_URL

  static ServiceEndpoints from_environment();
};

class AppContext {
 public:
  AppContext(AppConfig config, std::filesystem::path data_dir, WorkspaceLock lock, db::Connection connection,
             std::unique_ptr<auth::AuthState> auth, ServiceEndpoints endpoints);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;
  ~AppContext();

  [[nodiscard]] const AppConfig& config() const { return config_; }
  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
  db::DbState& db() { return db_; }
  auth::AuthState& auth() { return *auth_; }
  TaskRuntime& runtime() { return runtime_; }
  // Requested once the application is ending (SIGTERM, Ctrl-C, the window closed).
  [[nodiscard]] const StopSignal& stop_signal() const { return *stop_; }
  // Requests the stop and waits for every command and background task to end. The way every
  // transport ends the application; later calls do nothing more.
  void stop();
  BackgroundTasks& background() { return background_; }
  runs::LiveRuns& live_runs() { return live_runs_; }
  [[nodiscard]] const ServiceEndpoints& endpoints() const { return endpoints_; }
  // The domain lookup's resolver and registry addresses and its RDAP bootstrap list.
  domain::LookupServices& domain_lookup() { return domain_lookup_; }
  // Set before the first command; tests shorten the fetch time-out through it.
  audit::AuditOptions& audit_options() { return audit_options_; }
  // Set before the first command; tests shorten the pause and admit loopback addresses.
  backlinks::DiscoveryOptions& discovery_options() { return discovery_options_; }
  // Limits of the parse of a checked backlink source, beside the stop that every check adds. Set
  // before the first command; tests lengthen it and watch it run.
  crawler::ParseBudget& backlink_parse_budget() { return backlink_parse_budget_; }
  // After a large piece of work (a reply of a run's pages or findings): once a few quiet seconds
  // have passed, the workspace's page cache and the allocator's free memory go back to the system.
  void release_memory_soon() { memory_release_.request(); }

 private:
  void release_memory();

  // Declared in the reverse of the order they must end in.
  AppConfig config_;
  std::filesystem::path data_dir_;
  WorkspaceLock lock_;
  db::DbState db_;
  DebouncedAction memory_release_;
  std::unique_ptr<auth::AuthState> auth_;
  ServiceEndpoints endpoints_;
  domain::LookupServices domain_lookup_;
  audit::AuditOptions audit_options_;
  backlinks::DiscoveryOptions discovery_options_;
  crawler::ParseBudget backlink_parse_budget_;
  runs::LiveRuns live_runs_;
  std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
  BackgroundTasks background_{stop_};
  TaskRuntime runtime_{stop_};
};

}  // namespace zelqor::app
