#pragma once

// The signed-in session: the provider's tokens, their expiry and the few facts about the user
// that the application shows or records. Kept in AuthState while the process runs and in the
// keychain as compact JSON across restarts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_error.hpp"

namespace zelqor::auth {

// `sub` comes first so that a session made for a test from a subject alone reads naturally
// ({"user-1"}); the JSON form has its own, fixed key order.
struct StoredSession {
  std::string sub;  // subject of the signed-in account: the owner recorded on new runs
  std::string access_token;
  std::string id_token;
  std::string refresh_token;  // empty when the provider sent none
  std::string token_type;
  std::int64_t expires_at = 0;  // Unix seconds at which the access token expires
  std::optional<std::string> email;
  std::vector<std::string> groups;

  friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

// {"access_token":…,"id_token":…,"refresh_token":…,"token_type":…,"expires_at":…,"sub":…,
// "email":…|null,"groups":[…]}, without white space.
std::string stored_session_json(const StoredSession& session);

// Every key but `email` is required (missing or null: no email); other keys are ignored, a key
// given twice is refused, `expires_at` must be a JSON integer within 64 bits.
json::ReadResult<StoredSession> read_stored_session(std::string_view text);

// now + seconds, held at the ends of the 64-bit range instead of overflowing.
std::int64_t saturating_add(std::int64_t now, std::int64_t seconds);

}  // namespace zelqor::auth
