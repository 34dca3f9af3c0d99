/*
 * Checks ID token decoding against tokens signed by the fake identity provider: signature and
 * algorithm checks, the issuer, audience and expiry rules at a fixed clock, the header reader, and
 * picking and converting keys from a key-set response. Each case is reduced to the error text it
 * must produce, so that wording is pinned too. Tokens come from token_with over a claims object
 * changed per case, so only the changed claim differs from the good token.
 */
#include "auth/id_token.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/base64url.hpp"
#include "support/fake_identity_provider.hpp"

namespace zelqor::auth {
namespace {

using test_support::FakeIdentityProvider;

constexpr std::int64_t kNow = 1'700'000'000;
// The rules carry the expected issuer, the client that must appear in aud, and the current Unix
// time against which exp is judged.
const IdTokenRules kRules{"https://issuer.test/pool", "client-1", kNow};

nlohmann::json claims() {
  return {{"sub", "user-1"},  {"iss", "https://issuer.test/pool"}, {"aud", "client-1"}, {"exp", kNow + 3600},
          {"email", "a@x.test"}, {"cognito:groups", {"admins", "staff"}}};
}

// The header always names kid k, and alg can be overridden so that a token with an unsupported
// algorithm is signed like any other.
std::string token_with(const nlohmann::json& payload, std::string_view alg = "RS256") {
  return FakeIdentityProvider::sign(nlohmann::json{{"alg", alg}, {"kid", "k"}}.dump(), payload.dump());
}

// Collapses the result to one string, either accepted or the error, so that the table cases
// compare plain text.
std::string verify_error(const std::string& token) {
  const auto decoded = decode_id_token(token, FakeIdentityProvider::public_key(), kRules);
  return decoded.ok() ? "accepted" : decoded.error();
}

TEST(IdToken, AGoodTokenGivesItsClaims) {
  const auto decoded = decode_id_token(token_with(claims()), FakeIdentityProvider::public_key(), kRules);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->sub, "user-1");
  EXPECT_EQ(decoded->exp, kNow + 3600);
  EXPECT_EQ(decoded->email, "a@x.test");
  EXPECT_EQ(decoded->groups, (std::vector<std::string>{"admins", "staff"}));

  // Without email and groups the token is still accepted, and both fields come back as nullopt
  // rather than as empty values.
  nlohmann::json bare = claims();
  bare.erase("email");
  bare.erase("cognito:groups");
  const auto plain = decode_id_token(token_with(bare), FakeIdentityProvider::public_key(), kRules);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->email, std::nullopt);
  EXPECT_EQ(plain->groups, std::nullopt);
}

TEST(IdToken, SignatureFaultsAreRefused) {
  const std::string good = token_with(claims());
  std::string bad_signature = good;
  // Flips one character near the end of the signature segment, picking B when it is A so the text
  // always changes.
  bad_signature[bad_signature.size() - 5] = bad_signature[bad_signature.size() - 5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(verify_error(bad_signature), "invalid signature");

  // Claims swapped in under the signature of others.
  nlohmann::json other = claims();
  other["sub"] = "someone-else";
  const std::string forged = token_with(other);
  // Header and signature come from the good token, and the payload segment, with its leading dot,
  // comes from the forged one.
  const std::string spliced =
      good.substr(0, good.find('.')) + forged.substr(forged.find('.'), forged.rfind('.') - forged.find('.')) +
      good.substr(good.rfind('.'));
  EXPECT_EQ(verify_error(spliced), "invalid signature");

  // The right token checked with another key.
  RsaPublicKey other_key = FakeIdentityProvider::public_key();
  // XOR with 1 changes a single bit of one modulus byte, giving a key that differs from the
  // signer's by that bit.
  other_key.modulus[10] = static_cast<char>(other_key.modulus[10] ^ 0x01);
  const auto wrong_key = decode_id_token(good, other_key, kRules);
  ASSERT_FALSE(wrong_key.ok());
  EXPECT_EQ(wrong_key.error(), "invalid signature");

  EXPECT_EQ(verify_error(token_with(claims(), "HS256")), "invalid algorithm");
  EXPECT_EQ(verify_error("a.b"), "the token does not have three parts");
  // The appended = is the first bad symbol, and its offset within the signature segment equals
  // that segment's old length.
  EXPECT_EQ(verify_error(good + "="), "invalid signature encoding: invalid base64url symbol at offset " +
                                          std::to_string(good.size() - good.rfind('.') - 1));
}

TEST(IdToken, ClaimRules) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    const char* outcome;
  };
  // Expiry allows 60 seconds of slack: a token 60 seconds past exp is still accepted and one 61
  // seconds past is not.
  const Case cases[] = {
      {"expired 30 seconds ago", [](nlohmann::json& c) { c["exp"] = kNow - 30; }, "accepted"},
      {"expired 60 seconds ago", [](nlohmann::json& c) { c["exp"] = kNow - 60; }, "accepted"},
      {"expired 61 seconds ago", [](nlohmann::json& c) { c["exp"] = kNow - 61; }, "token expired"},
      {"an expiry beyond 64 bits", [](nlohmann::json& c) { c["exp"] = 18446744073709551615u; },
       "invalid value: integer, expected i64"},
      {"no expiry", [](nlohmann::json& c) { c.erase("exp"); }, "missing required claim `exp`"},
      {"a fractional expiry", [](nlohmann::json& c) { c["exp"] = 1.8e9; }, "invalid claim `exp`: not an integer"},
      {"another issuer", [](nlohmann::json& c) { c["iss"] = "https://issuer.test/other"; }, "invalid issuer"},
      {"no issuer", [](nlohmann::json& c) { c.erase("iss"); }, "missing required claim `iss`"},
      {"an audience list with the client", [](nlohmann::json& c) { c["aud"] = {"other", "client-1"}; }, "accepted"},
      {"an audience list without it", [](nlohmann::json& c) { c["aud"] = {"other", "client-2"}; }, "invalid audience"},
      {"another client", [](nlohmann::json& c) { c["aud"] = "client-2"; }, "invalid audience"},
      {"no audience", [](nlohmann::json& c) { c.erase("aud"); }, "missing required claim `aud`"},
      {"no subject", [](nlohmann::json& c) { c.erase("sub"); }, "missing field `sub`"},
      {"groups that are no list", [](nlohmann::json& c) { c["cognito:groups"] = "admins"; },
       "invalid type: string, expected a sequence"},
  };
  for (const Case& c : cases) {
    nlohmann::json payload = claims();
    c.change(payload);
    // Only as many leading characters of the error as the expected outcome has are compared, so
    // detail may follow it.
    EXPECT_EQ(verify_error(token_with(payload)).substr(0, std::string_view(c.outcome).size()), c.outcome) << c.what;
  }
}

TEST(IdToken, HeaderAndKeySet) {
  const auto header = decode_id_token_header(token_with(claims()));
  ASSERT_TRUE(header.ok()) << header.error();
  EXPECT_EQ(header->alg, "RS256");
  EXPECT_EQ(header->kid, "k");
  // A JSON header without alg fails with the reader's position, bytes outside base64url fail with
  // the offset of the first bad symbol, and a JSON array is refused as not a header.
  EXPECT_EQ(decode_id_token_header("e30.e30.sig").error(), "missing field `alg` at line 1 column 2");
  EXPECT_EQ(decode_id_token_header("!!.e30.sig").error(), "invalid base64url symbol at offset 0");
  EXPECT_EQ(decode_id_token_header(base64url_encode(std::string_view("[1]")) + ".e30.sig").error(),
            "invalid type: sequence, expected struct Header at line 1 column 3");

  // Entries without kid, n or e stay in the list, and lookup returns the first entry whose kid
  // matches, so an empty kid matches nothing here.
  const auto jwks = read_jwks_response(
      R"({"keys":[{"kty":"EC","crv":"P-256"},{"kid":"a","n":"AQAB","e":"AQAB"},{"kid":"a","n":"Ag","e":"Aw"},{"kid":"b"}]})");
  ASSERT_TRUE(jwks.ok()) << jwks.error().text();
  ASSERT_NE(find_jwk_by_kid(*jwks, "a"), nullptr);
  EXPECT_EQ(find_jwk_by_kid(*jwks, "a"), &jwks->keys[1]);  // the first of two
  EXPECT_EQ(find_jwk_by_kid(*jwks, "c"), nullptr);
  EXPECT_EQ(find_jwk_by_kid(*jwks, ""), nullptr);

  // A missing n or e, or bad base64url in either, is a service-unavailable error that names the
  // part at fault.
  EXPECT_EQ(rsa_key_from_jwk(JwkKey{"k", std::nullopt, "AQAB"}).error().display_text(),
            "Service unavailable: jwks key missing n");
  EXPECT_EQ(rsa_key_from_jwk(JwkKey{"k", "AQAB", std::nullopt}).error().display_text(),
            "Service unavailable: jwks key missing e");
  EXPECT_EQ(rsa_key_from_jwk(JwkKey{"k", "AQ+B", "AQAB"}).error().display_text(),
            "Service unavailable: invalid jwks rsa key: invalid base64url symbol at offset 2");
  const auto key = rsa_key_from_jwk(JwkKey{"k", "AQAB", "AQAB"});
  ASSERT_TRUE(key.ok());
  // The exponent is held as the decoded bytes of e, not as a number.
  EXPECT_EQ(key->exponent, std::string("\x01\x00\x01", 3));
}

}  // namespace
}  // namespace zelqor::auth
