#include "auth/commands.hpp"

#include <variant>

#include "auth/callback_address.hpp"
#include "auth/callback_listener.hpp"
#include "auth/form_encoding.hpp"
#include "auth/pkce.hpp"
#include "auth/provider_endpoints.hpp"
#include "auth/session_store.hpp"
#include "auth/token_exchange.hpp"
#include "url/url.hpp"

namespace zelqor::auth {
namespace {

// Takes a pending sign-in out of the state and stops its callback server.
// Its callback server stops with it and frees the port.
void abandon_pending_login(AuthState& state) { state.pending_login_locked().reset(); }

bool completion_window_passed(const AuthState& state, const PendingLogin& pending) {
  const SignInServices& services = state.services();
  return services.steady_now() - pending.started_at >= services.timing.completion_window();
}

std::string authorize_query(const AuthConfig& config, const PkceValues& pkce) {
  return form_urlencode({{"client_id", config.cognito_client_id},
                         {"response_type", "code"},
                         {"scope", "openid email profile"},
                         {"redirect_uri", config.redirect_uri},
                         {"state", pkce.state},
                         {"code_challenge_method", "S256"},
                         {"code_challenge", pkce.code_challenge}});
}

// The callback's outcome, or nullopt when none came within the checks (or the application stops).
std::optional<CallbackOutcome> wait_for_callback(const AuthState& state, const CallbackSlot& slot,
                                                 const StopSignal& stop) {
  const LoginTiming& timing = state.services().timing;
  for (int check = 1; check <= timing.max_checks; ++check) {
    if (auto outcome = slot.peek()) return outcome;
    if (!stop.sleep_for(timing.poll_interval)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const AuthSessionView& view) {
  json = nlohmann::ordered_json::object();
  json["authenticated"] = view.authenticated;
  json["configured"] = view.configured;
  json["email"] = view.email ? nlohmann::ordered_json(*view.email) : nlohmann::ordered_json(nullptr);
  json["groups"] = view.groups;
}

AuthSessionView build_session_view(const AuthState& state) {
  AuthSessionView view;
  if (const auto& session = state.session_locked()) {
    view.authenticated = true;
    view.configured = true;
    view.email = session->email;
    view.groups = session->groups;
    return view;
  }
  view.configured = state.config_locked().has_value() && is_auth_configured(*state.config_locked());
  return view;
}

AuthSessionView get_auth_session(AuthState& state) {
  const auto lock = state.lock();
  return build_session_view(state);
}

Result<AuthSessionView> logout(AuthState& state) {
  const auto lock = state.lock();
  ZQ_TRY_STATUS(delete_session(*state.services().store));
  state.session_locked().reset();
  abandon_pending_login(state);
  return build_session_view(state);
}

Result<std::string> start_login(AuthState& state, BackgroundTasks& tasks) {
  const auto lock = state.lock();
  const SignInServices& services = state.services();
  if (const auto& pending = state.pending_login_locked()) {
    // A sign-in whose browser never came back (the page was reloaded, say) must not block the
    // next one until a restart: once its completion window has passed it is replaced.
    if (!completion_window_passed(state, *pending)) return AppError::unauthorized(std::string(kLoginInProgressMessage));
    abandon_pending_login(state);
  }
  const AuthConfig config = ZQ_TRY(require_auth_config(state));
  if (!is_auth_configured(config)) return AppError::service_unavailable(std::string(kNotConfiguredMessage));

  const PkceValues pkce = ZQ_TRY(make_pkce_values());
  auto redirect = url::Url::parse(config.redirect_uri);
  if (!redirect.ok()) return AppError::io(std::string(redirect.error().message()));
  CallbackListener listener = ZQ_TRY(CallbackListener::bind(callback_address(*redirect)));
  auto slot = std::make_shared<CallbackSlot>();
  CallbackServerTask server =
      ZQ_TRY(CallbackServerTask::start(tasks, std::move(listener), slot, std::string(redirect->path())));
  state.pending_login_locked() =
      PendingLogin{pkce.code_verifier, pkce.state, config.redirect_uri, std::move(slot), std::move(server),
                   services.steady_now()};
  // Until the browser has the page, any way out of here (an error or an exception) ends the
  // sign-in, so the port is not held for nobody.
  struct AbandonUnlessOpened {
    AuthState& state;
    bool opened = false;
    ~AbandonUnlessOpened() {
      if (!opened) abandon_pending_login(state);
    }
  } in_progress{state};

  const ProviderEndpoints endpoints = provider_endpoints(config, services.provider_base);
  auto authorize = url::Url::parse(endpoints.authorize);
  if (!authorize.ok()) return AppError::io(std::string(authorize.error().message()));
  authorize->set_query(authorize_query(config, pkce));
  std::string address = authorize->href();

  auto opened = services.open_browser(address);
  if (!opened.ok()) return AppError::io("Could not open the sign-in page: " + opened.error());
  in_progress.opened = true;
  return address;
}

Result<AuthSessionView> complete_login(AuthState& state, const StopSignal& stop) {
  const auto lock = state.lock();
  std::optional<PendingLogin> pending = std::exchange(state.pending_login_locked(), std::nullopt);
  if (!pending) return AppError::unauthorized(std::string(kLoginNotStartedMessage));

  const std::optional<CallbackOutcome> outcome = wait_for_callback(state, *pending->callback_slot, stop);
  if (!outcome) {
    pending->server_task.abort();
    return AppError::unauthorized(std::string(kLoginTimedOutMessage));
  }
  if (const auto* error_text = std::get_if<std::string>(&*outcome)) return AppError::unauthorized(*error_text);
  const CallbackParams& params = std::get<CallbackParams>(*outcome);
  if (!params.state || !constant_time_equals(*params.state, pending->state)) {
    return AppError::unauthorized(std::string(kStateMismatchMessage));
  }

  const AuthConfig config = ZQ_TRY(require_auth_config(state));
  StoredSession session = ZQ_TRY(exchange_code_for_session(
      config, state.services(), CodeExchange{params.code, pending->code_verifier, pending->redirect_uri}, stop.token()));
  ZQ_TRY_STATUS(save_session(*state.services().store, session));
  state.session_locked() = std::move(session);
  return build_session_view(state);
}

}  // namespace zelqor::auth
