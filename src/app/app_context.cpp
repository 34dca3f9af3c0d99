#include "app/app_context.hpp"

#include <chrono>
#include <cstdlib>

#include "base/free_memory.hpp"

namespace zelqor::app {
namespace {

// Long enough for the reads that follow one another when a run is opened (its pages, then its
// findings) to find the page cache still filled.
constexpr std::chrono::milliseconds kQuietBeforeMemoryRelease{2000};

std::string environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

ServiceEndpoints ServiceEndpoints::from_environment() {
  return {environment_text("ZELQ_DOH_URL"), environment_text("ZELQ_RDAP_BOOTSTRAP_URL"),
          environment_text("ZELQ_IDP_URL")};
}

AppContext::AppContext(AppConfig config, std::filesystem::path data_dir, WorkspaceLock lock,
                       db::Connection connection, std::unique_ptr<auth::AuthState> auth, ServiceEndpoints endpoints)
    : config_(std::move(config)),
      data_dir_(std::move(data_dir)),
      lock_(std::move(lock)),
      db_(std::move(connection)),
      memory_release_(kQuietBeforeMemoryRelease, [this] { release_memory(); }),
      auth_(std::move(auth)),
      endpoints_(std::move(endpoints)),
      domain_lookup_(endpoints_.dns_over_https, endpoints_.rdap_bootstrap) {}

void AppContext::release_memory() {
  // The workspace's page cache may hold up to 32 MiB of a run's rows, and what the reads freed
  // lies in the arenas of the threads that ran them.
  if (auto guard = db_.lock(); guard.ok()) guard->connection().release_cache_memory();
  release_free_memory();
}

AppContext::~AppContext() { stop(); }

void AppContext::stop() {
  // Everything in flight sees the stop before anybody waits for it. Then commands (they may
  // start background work), then background work, which may still need the database.
  stop_->request_stop();
  runtime_.shutdown();
  background_.stop_and_join();
}

}  // namespace zelqor::app
