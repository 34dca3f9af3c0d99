#include "app/app_context.hpp"

#include <cstdlib>

namespace zelqor::app {
namespace {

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
      auth_(std::move(auth)),
      endpoints_(std::move(endpoints)),
      domain_lookup_(endpoints_.dns_over_https, endpoints_.rdap_bootstrap) {}

AppContext::~AppContext() {
  // Commands first (they may start background work), then background work, which may still
  // need the database; the members then close the database and release the workspace lock.
  runtime_.shutdown();
  background_.stop_and_join();
}

}  // namespace zelqor::app
