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

// The callback's outcome, or nullopt when none came within the checks, the server ended without
// one (its window passed, or a logout stopped it) or the application stops.
std::optional<CallbackOutcome> wait_for_callback(const AuthState& state, const CallbackSlot& slot,
                                                 const StopSignal& stop) {
  const LoginTiming& timing = state.services().timing;
  for (int check = 1; check <= timing.max_checks; ++check) {
    // Closed before the look: a server that stored and then closed is never taken for one that
    // closed without storing.
    const bool closed = slot.closed();
    if (auto outcome = slot.peek()) return outcome;
    if (closed || !stop.sleep_for(timing.poll_interval)) return std::nullopt;
  }
  return std::nullopt;
}

// What complete_login needs of the sign-in it finishes, copied while the lock was held.
struct ClaimedLogin {
  std::shared_ptr<CallbackSlot> slot;
  std::string state;
  std::string code_verifier;
  std::string redirect_uri;
};

// Marks the sign-in in progress as being completed and copies what the completion needs; nullopt
// when there is none to complete (none started, or another complete_login has it).
std::optional<ClaimedLogin> claim_pending_login(AuthState& state) {
  const auto lock = state.lock();
  std::optional<PendingLogin>& pending = state.pending_login_locked();
  if (!pending || pending->completing) return std::nullopt;
  pending->completing = true;
  return ClaimedLogin{pending->callback_slot, pending->state, pending->code_verifier, pending->redirect_uri};
}

// However complete_login ends, the sign-in it claimed ends with it: taken out of the state (which
// stops its callback server), unless a logout has ended it already. A newer sign-in started since
// is never touched: its slot tells it from the claimed one.
class ClaimedLoginEnd {
 public:
  ClaimedLoginEnd(AuthState& state, const ClaimedLogin& claimed) : state_(state), claimed_(claimed) {}
  ClaimedLoginEnd(const ClaimedLoginEnd&) = delete;
  ClaimedLoginEnd& operator=(const ClaimedLoginEnd&) = delete;
  ~ClaimedLoginEnd() {
    if (taken_) return;
    const auto lock = state_.lock();
    take_locked();
  }

  // With the lock held. Whether the claimed sign-in is still the one in progress.
  [[nodiscard]] bool current_locked() {
    const std::optional<PendingLogin>& pending = state_.pending_login_locked();
    return pending && pending->callback_slot == claimed_.slot;
  }

  // With the lock held. Takes the claimed sign-in out of the state if it is still there.
  void take_locked() {
    taken_ = true;
    if (current_locked()) state_.pending_login_locked().reset();
  }

 private:
  AuthState& state_;
  const ClaimedLogin& claimed_;
  bool taken_ = false;
};

// Everything of a completion that may take long: the wait for the browser, the checks of its
// callback and the code exchange with the provider. Runs without the lock.
Result<StoredSession> finish_claimed_login(AuthState& state, const ClaimedLogin& claimed, const StopSignal& stop) {
  const std::optional<CallbackOutcome> outcome = wait_for_callback(state, *claimed.slot, stop);
  if (!outcome) return AppError::unauthorized(std::string(kLoginTimedOutMessage));
  if (const auto* error_text = std::get_if<std::string>(&*outcome)) return AppError::unauthorized(*error_text);
  const CallbackParams& params = std::get<CallbackParams>(*outcome);
  if (!params.state || !constant_time_equals(*params.state, claimed.state)) {
    return AppError::unauthorized(std::string(kStateMismatchMessage));
  }
  const AuthConfig config = ZQ_TRY([&state] {
    const auto lock = state.lock();
    return require_auth_config(state);
  }());
  return exchange_code_for_session(config, state.services(),
                                   CodeExchange{params.code, claimed.code_verifier, claimed.redirect_uri}, stop.token());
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
  // The deletion waits for the keychain without the state lock, so a keyring asking to be unlocked
  // holds up no other command. It is made in the keychain turn: a completion that saves after it
  // finds its sign-in ended here and saves nothing, and one that saved before it is undone here.
  const auto turn = state.keychain_turn();
  ZQ_TRY_STATUS(delete_session(*state.services().store));
  const auto lock = state.lock();
  state.session_locked().reset();
  abandon_pending_login(state);
  return build_session_view(state);
}

Result<std::string> start_login(AuthState& state, BackgroundTasks& tasks) {
  const auto lock = state.lock();
  const SignInServices& services = state.services();
  if (const auto& pending = state.pending_login_locked()) {
    // A sign-in whose browser never came back (the page was reloaded, say) must not block the
    // next one until a restart: once its completion window has passed it is replaced. One that
    // complete_login is finishing is not abandoned, whatever its age.
    if (pending->completing || !completion_window_passed(state, *pending)) {
      return AppError::unauthorized(std::string(kLoginInProgressMessage));
    }
    abandon_pending_login(state);
  }
  const AuthConfig config = ZQ_TRY(require_auth_config(state));
  if (!is_auth_configured(config)) return AppError::service_unavailable(std::string(kNotConfiguredMessage));

  const PkceValues pkce = ZQ_TRY(make_pkce_values());
  auto redirect = url::Url::parse(config.redirect_uri);
  if (!redirect.ok()) return AppError::io(std::string(redirect.error().message()));
  CallbackListener listener = ZQ_TRY(CallbackListener::bind(callback_address(*redirect)));
  auto slot = std::make_shared<CallbackSlot>();
  const CallbackServerLimits limits{services.timing.completion_window(), services.timing.request_head_time};
  CallbackServerTask server =
      ZQ_TRY(CallbackServerTask::start(tasks, std::move(listener), slot, std::string(redirect->path()), limits));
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
  const std::optional<ClaimedLogin> claimed = claim_pending_login(state);
  if (!claimed) return AppError::unauthorized(std::string(kLoginNotStartedMessage));
  ClaimedLoginEnd end{state, *claimed};
  Result<StoredSession> session = finish_claimed_login(state, *claimed, stop);

  // Whether to save is decided in the keychain turn, and the turn is kept through the save until
  // the session is installed: a logout that took the turn first has ended this sign-in, and one
  // that comes later deletes and clears only once the session is in place. Either way the logout
  // wins, and a save that would lose is never made.
  const auto turn = state.keychain_turn();
  {
    const auto lock = state.lock();
    if (!end.current_locked()) return AppError::unauthorized(std::string(kLoginNotStartedMessage));
    if (!session.ok()) {
      end.take_locked();
      return std::move(session).error();
    }
  }
  // Without the state lock: the keychain may wait for the user. Nothing can end this sign-in
  // meanwhile: one being completed is never replaced by start_login, and logout waits for the turn.
  Status<> saved = save_session(*state.services().store, *session);

  // The session is installed in one hold of the lock, so the session view never shows half of it.
  const auto lock = state.lock();
  end.take_locked();
  if (!saved.ok()) return std::move(saved).error();
  state.session_locked() = std::move(session).value();
  return build_session_view(state);
}

}  // namespace zelqor::auth
