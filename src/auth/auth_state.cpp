#include "auth/auth_state.hpp"

namespace zelqor::auth {

std::optional<StoredSession> AuthState::current_session() {
  std::lock_guard guard(mutex_);
  return session_;
}

std::unique_ptr<AuthState> init_auth_state(const std::filesystem::path& /*resource_dir*/) {
  // Sign-in is not wired yet: every start is signed out.
  return std::make_unique<AuthState>();
}

}  // namespace zelqor::auth
