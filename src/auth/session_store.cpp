/*
 * Maps between the keychain's secret and a StoredSession and turns every store error into an Io
 * error. A missing entry loads as nullopt and does not fail.
 */
#include "auth/session_store.hpp"

#include "base/text.hpp"

namespace zelqor::auth {

Status<> save_session(CredentialStore& store, const StoredSession& session) {
  auto written = store.write(stored_session_json(session));
  if (!written.ok()) return AppError::io(std::move(written).error());
  return {};
}

Result<std::optional<StoredSession>> load_session(CredentialStore& store) {
  auto secret = store.read();
  if (!secret.ok()) return AppError::io(std::move(secret).error());
  if (!secret->has_value()) return std::optional<StoredSession>();
  const std::string& text = **secret;
  // Lossy decoding changes any invalid UTF-8, so a result that differs from the original text
  // means the bytes were not valid UTF-8.
  if (text::decode_utf8_lossy(text) != text) return AppError::io("the stored secret is not valid UTF-8");
  auto session = read_stored_session(text);
  if (!session.ok()) return AppError::io("invalid stored session: " + session.error().text());
  return std::optional<StoredSession>(std::move(session).value());
}

Status<> delete_session(CredentialStore& store) {
  auto removed = store.remove();
  if (!removed.ok()) return AppError::io(std::move(removed).error());
  return {};
}

}  // namespace zelqor::auth
