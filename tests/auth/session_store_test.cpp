/*
 * Covers the stored session: its JSON form and the strict reader of it, saturating addition for
 * expiry, and save, load and delete over an in-memory credential store. The session is kept as one
 * JSON secret. Failures from the store or from parsing come back as IO errors, and the stored text
 * is left as it was.
 */
#include "auth/session_store.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/memory_credential_store.hpp"

namespace zelqor::auth {
namespace {

// The quote in the token, the empty refresh token, the negative expiry and the unsorted groups
// check that escaping is applied and that values are written as given.
StoredSession sample() {
  StoredSession session;
  session.sub = "sub-1";
  session.access_token = "acc\"ess";
  session.id_token = "id";
  session.refresh_token = "";
  session.token_type = "Bearer";
  session.expires_at = -5;
  session.email = "ana@example.com";
  session.groups = {"b", "a"};
  return session;
}

TEST(StoredSession, WritesCompactJsonInItsKeyOrder) {
  // Keys come out in a fixed order with no whitespace, and groups keep their given order.
  EXPECT_EQ(stored_session_json(sample()),
            R"({"access_token":"acc\"ess","id_token":"id","refresh_token":"","token_type":"Bearer","expires_at":-5,)"
            R"("sub":"sub-1","email":"ana@example.com","groups":["b","a"]})");
  StoredSession without_email = sample();
  without_email.email.reset();
  without_email.groups.clear();
  const std::string text = stored_session_json(without_email);
  // A missing email is written as null rather than left out, and the text still reads back equal.
  EXPECT_NE(text.find(R"("email":null,"groups":[]})"), std::string::npos) << text;
  EXPECT_EQ(read_stored_session(text).value(), without_email);
}

TEST(StoredSession, ReadsWhatItWroteAndWhatOlderWritersLeft) {
  EXPECT_EQ(read_stored_session(stored_session_json(sample())).value(), sample());
  // No email key, extra keys, keys in another order.
  const auto read = read_stored_session(
      R"( {"groups":[],"sub":"s","expires_at":9223372036854775807,"token_type":"t","refresh_token":"r","id_token":"i",
           "access_token":"a","scope":"openid","nested":{"x":[1]}} )");
  ASSERT_TRUE(read.ok()) << read.error().text();
  // A missing email key reads as no email, and unknown keys, nested ones included, are skipped.
  EXPECT_EQ(read->email, std::nullopt);
  // The largest int64 expiry is accepted; one more is refused in the next test.
  EXPECT_EQ(read->expires_at, std::numeric_limits<std::int64_t>::max());
}

TEST(StoredSession, RefusesWhatIsNoSession) {
  const std::string base = R"("access_token":"a","id_token":"i","refresh_token":"","token_type":"t","sub":"s")";
  // Messages are matched as substrings. Floats are refused even when whole, as 1e3 is. A repeated
  // key is an error rather than last-wins, and only whitespace may follow the object.
  const std::pair<std::string, const char*> cases[] = {
      {"{" + base + R"(,"expires_at":1})", "missing field `groups`"},
      {"{" + base + R"(,"expires_at":1.5,"groups":[]})", "invalid type: floating point"},
      {"{" + base + R"(,"expires_at":1e3,"groups":[]})", "invalid type: floating point"},
      {"{" + base + R"(,"expires_at":9223372036854775808,"groups":[]})", "invalid value: integer"},
      {"{" + base + R"(,"sub":"t","expires_at":1,"groups":[]})", "duplicate field `sub`"},
      {"{" + base + R"(,"expires_at":1,"groups":[]} {})", "trailing characters"},
      {"true", "invalid type: boolean, expected struct StoredSession"},
  };
  for (const auto& [text, message] : cases) {
    const auto read = read_stored_session(text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_NE(read.error().text().find(message), std::string::npos) << read.error().text();
  }
}

TEST(StoredSession, ExpiryArithmeticSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Sums beyond the int64 range stop at its limit instead of wrapping, in either direction.
  EXPECT_EQ(saturating_add(1'700'000'000, 3600), 1'700'003'600);
  EXPECT_EQ(saturating_add(1'700'000'000, kMax), kMax);
  EXPECT_EQ(saturating_add(-10, kMin), kMin);
  EXPECT_EQ(saturating_add(10, -20), -10);
}

TEST(SessionStore, SavesLoadsAndDeletesOneEntry) {
  test_support::MemoryCredentialStore store;
  EXPECT_EQ(load_session(store).value(), std::nullopt);
  EXPECT_TRUE(delete_session(store).ok());  // nothing to delete

  StoredSession second = sample();
  second.sub = "sub-2";
  ASSERT_TRUE(save_session(store, sample()).ok());
  ASSERT_TRUE(save_session(store, second).ok());
  // A second save replaces the single entry, so only the later session loads.
  EXPECT_EQ(load_session(store).value(), second);

  ASSERT_TRUE(delete_session(store).ok());
  // Deletion leaves no secret at all rather than an empty one.
  EXPECT_EQ(store.secret(), std::nullopt);
  EXPECT_EQ(load_session(store).value(), std::nullopt);
}

TEST(SessionStore, FailuresAreIoErrorsAndLeaveTheEntryAlone) {
  test_support::MemoryCredentialStore store;
  // A byte that is not valid UTF-8 fails before JSON parsing, with its own message.
  store.set_secret("{\"access_token\":\"\xff\"}");
  EXPECT_EQ(load_session(store).error(), AppError::io("the stored secret is not valid UTF-8"));
  store.set_secret(R"({"access_token":"a"} trailing)");
  // Parse errors become IO errors prefixed with invalid stored session, and the unreadable secret
  // stays untouched.
  EXPECT_EQ(load_session(store).error().display_text(), "IO error: invalid stored session: trailing characters at line 1 column 24");
  EXPECT_EQ(store.secret(), R"({"access_token":"a"} trailing)");

  // Each store operation fails with its own text, which returns unchanged inside an IO error, and
  // the existing secret survives all three.
  store.fail_reads("locked");
  store.fail_writes("read-only keychain");
  store.fail_removals("no access");
  EXPECT_EQ(load_session(store).error(), AppError::io("locked"));
  EXPECT_EQ(save_session(store, sample()).error(), AppError::io("read-only keychain"));
  EXPECT_EQ(delete_session(store).error(), AppError::io("no access"));
  EXPECT_EQ(store.secret(), R"({"access_token":"a"} trailing)");
}

}  // namespace
}  // namespace zelqor::auth
