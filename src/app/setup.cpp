#include "app/setup.hpp"

#include <system_error>

#include "app/data_paths.hpp"
#include "db/workspace.hpp"

namespace zelqor::app {

Result<std::unique_ptr<AppContext>, std::string> setup_app(SetupInputs inputs) {
  std::filesystem::path data_dir = ZQ_TRY(application_data_dir(inputs.xdg_data_home, inputs.home));

  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return fail(os_error_text(error.value()));

  // Before anything touches the database: a second process must leave the first one's work alone.
  WorkspaceLock lock = ZQ_TRY(WorkspaceLock::acquire(data_dir));

  auto connection = db::open_workspace_database(data_dir);
  if (!connection.ok()) return fail(connection.error().message());

  // Never fails: whatever it cannot read leaves the user signed out.
  auth::SignInServices sign_in =
      inputs.sign_in ? std::move(*inputs.sign_in) : auth::system_sign_in_services();
  sign_in.provider_base = inputs.endpoints.identity_provider;
  std::unique_ptr<auth::AuthState> auth = auth::init_auth_state(
      auth::AuthConfigLocation{inputs.resource_dir, auth::default_development_fallback()}, std::move(sign_in));

  return std::make_unique<AppContext>(std::move(inputs.config), std::move(data_dir), std::move(lock),
                                      std::move(connection).value(), std::move(auth), std::move(inputs.endpoints));
}

}  // namespace zelqor::app
