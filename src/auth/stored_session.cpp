/*
 * Writes a StoredSession as compact JSON in a fixed member order, and reads it back with a record
 * reader whose field names match. Also holds the clamped addition used for expiry times.
 */
#include "auth/stored_session.hpp"

#include <limits>

#include "base/json_reader.hpp"
#include "base/json_write.hpp"

namespace zelqor::auth {
namespace {

const auto kStoredSessionReader = json::record<StoredSession>(
    "struct StoredSession", json::field("access_token", &StoredSession::access_token, json::string),
    json::field("id_token", &StoredSession::id_token, json::string),
    json::field("refresh_token", &StoredSession::refresh_token, json::string),
    json::field("token_type", &StoredSession::token_type, json::string),
    json::field("expires_at", &StoredSession::expires_at, json::i64),
    json::field("sub", &StoredSession::sub, json::string),
    json::optional_field("email", &StoredSession::email, json::string),
    json::field("groups", &StoredSession::groups, json::list(json::string)));

void append_member(std::string& out, std::string_view key, std::string_view value) {
  // A size above 1 means something follows the opening "{", so every member but the first gets a
  // leading comma.
  if (out.size() > 1) out += ',';
  json::append_string(out, key);
  out += ':';
  json::append_string(out, value);
}

}  // namespace

std::string stored_session_json(const StoredSession& session) {
  std::string out = "{";
  append_member(out, "access_token", session.access_token);
  append_member(out, "id_token", session.id_token);
  append_member(out, "refresh_token", session.refresh_token);
  append_member(out, "token_type", session.token_type);
  // expires_at is written as a bare JSON number, not a quoted text, to match the reader's i64
  // field.
  out += ",\"expires_at\":" + std::to_string(session.expires_at);
  append_member(out, "sub", session.sub);
  if (session.email) {
    append_member(out, "email", *session.email);
  } else {
    // An absent email is written as an explicit null and is not left out.
    out += ",\"email\":null";
  }
  out += ",\"groups\":[";
  for (std::size_t i = 0; i < session.groups.size(); ++i) {
    if (i > 0) out += ',';
    json::append_string(out, session.groups[i]);
  }
  out += "]}";
  return out;
}

json::ReadResult<StoredSession> read_stored_session(std::string_view text) {
  return json::read_text(text, kStoredSessionReader);
}

// Returns the exact sum unless it overflows, then clamps toward the sign of `seconds`: INT64_MAX
// plus 1 gives INT64_MAX, and now 100 with seconds -60 gives 40.
std::int64_t saturating_add(std::int64_t now, std::int64_t seconds) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(now, seconds, &sum)) return sum;
  return seconds > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace zelqor::auth
