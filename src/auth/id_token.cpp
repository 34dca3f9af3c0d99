/*
 * Checks a sign-in's ID token. It splits the token into its three dot-separated parts, reads the
 * header, rebuilds the provider's RSA key from a JWKS entry, and verifies the RS256 signature over
 * the first two parts before it decodes the payload. Expiry, issuer and audience are checked in
 * that order on the parsed JSON document before the typed claims reader sees it. OpenSSL objects
 * are held in unique_ptrs with deleters, so an early return frees whatever was already made.
 */
#include "auth/id_token.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstdint>
#include <memory>

#include "auth/base64url.hpp"
#include "auth/stored_session.hpp"
#include "base/json_document.hpp"
#include "base/json_reader.hpp"

namespace zelqor::auth {
namespace {

// `alg` must be present as a text and `kid` may be absent; object_only refuses a header that is
// not a JSON object.
const auto kHeaderReader = json::record<IdTokenHeader>("struct Header", json::field("alg", &IdTokenHeader::alg, json::string),
                                                       json::optional_field("kid", &IdTokenHeader::kid, json::string))
                               .object_only();

const auto kJwkReader =
    json::record<JwkKey>("struct JwkKey", json::optional_field("kid", &JwkKey::kid, json::string),
                         json::optional_field("n", &JwkKey::n, json::string),
                         json::optional_field("e", &JwkKey::e, json::string))
        .object_only();

const auto kJwksReader = json::record<JwksResponse>("struct JwksResponse",
                                                    json::field("keys", &JwksResponse::keys, json::list(kJwkReader)));

// Only `sub` and `exp` are required here; `iss` and `aud` are not read into the struct, because
// validate_claims checks them on the raw document.
const auto kClaimsReader =
    json::record<IdTokenClaims>("struct IdTokenClaims", json::field("sub", &IdTokenClaims::sub, json::string),
                                json::field("exp", &IdTokenClaims::exp, json::i64),
                                json::optional_field("cognito:groups", &IdTokenClaims::groups, json::list(json::string)),
                                json::optional_field("email", &IdTokenClaims::email, json::string))
        .object_only();

struct TokenParts {
  std::string_view header;
  std::string_view payload;
  std::string_view signature;
};

// Exactly two dots are required: "a.b.c" splits, while "a.b" and "a.b.c.d" are refused. Empty
// parts, as in "..", pass here and are left to the decoders.
std::optional<TokenParts> split_token(std::string_view token) {
  const std::size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  return TokenParts{token.substr(0, first), token.substr(first + 1, second - first - 1), token.substr(second + 1)};
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BignumFree {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
struct ParamBuildFree {
  void operator()(OSSL_PARAM_BLD* build) const { OSSL_PARAM_BLD_free(build); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};

// Reads the bytes as an unsigned big-endian integer; a null result is checked by rsa_public_key.
std::unique_ptr<BIGNUM, BignumFree> to_bignum(std::string_view big_endian) {
  return std::unique_ptr<BIGNUM, BignumFree>(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(big_endian.data()), static_cast<int>(big_endian.size()), nullptr));
}

// Builds an OpenSSL public key from modulus and exponent through an OSSL_PARAM list. Any step that
// fails returns null, and the deleters release what was already allocated.
std::unique_ptr<EVP_PKEY, PkeyFree> rsa_public_key(const RsaPublicKey& key) {
  const auto modulus = to_bignum(key.modulus);
  const auto exponent = to_bignum(key.exponent);
  const std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> build(OSSL_PARAM_BLD_new());
  if (!modulus || !exponent || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get())) {
    return nullptr;
  }
  const std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
  const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  return std::unique_ptr<EVP_PKEY, PkeyFree>(raw);
}

// RSASSA-PKCS1-v1_5 with SHA-256 over `signed_text`.
bool rs256_signature_matches(EVP_PKEY* key, std::string_view signed_text, std::string_view signature) {
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  // A setup failure counts as a mismatch, so the caller reports "invalid signature" and no OpenSSL
  // error text.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size()) == 1;
}

// `aud` may be one text or an array. Array entries that are not texts are skipped, and any other
// kind never matches.
bool audience_contains(json::ValueRef audience, std::string_view expected) {
  if (audience.kind() == json::Kind::String) return audience.string() == expected;
  if (audience.kind() != json::Kind::Array) return false;
  for (json::ValueRef entry : audience.children()) {
    if (entry.kind() == json::Kind::String && entry.string() == expected) return true;
  }
  return false;
}

Status<std::string> validate_claims(json::ValueRef claims, const IdTokenRules& rules) {
  const auto exp = claims.find("exp");
  if (!exp) return fail(std::string("missing required claim `exp`"));
  if (exp->kind() != json::Kind::Integer) return fail(std::string("invalid claim `exp`: not an integer"));
  // An exp beyond the signed range lies far in the future.
  const bool beyond_range = !exp->is_negative() && exp->unsigned_value() > static_cast<std::uint64_t>(INT64_MAX);
  const std::int64_t expires = beyond_range ? INT64_MAX
                               : exp->is_negative() ? exp->signed_value()
                                                    : static_cast<std::int64_t>(exp->unsigned_value());
  // The deadline is now minus the leeway, saturated: with now 1000 and leeway 60, an exp of 940
  // passes and 939 is refused.
  const bool expired = expires < saturating_add(rules.now, -rules.leeway_seconds);
  if (expired) return fail(std::string("token expired"));

  const auto issuer = claims.find("iss");
  if (!issuer) return fail(std::string("missing required claim `iss`"));
  if (issuer->kind() != json::Kind::String || issuer->string() != rules.issuer) {
    return fail(std::string("invalid issuer"));
  }
  const auto audience = claims.find("aud");
  if (!audience) return fail(std::string("missing required claim `aud`"));
  if (!audience_contains(*audience, rules.audience)) return fail(std::string("invalid audience"));
  return {};
}

}  // namespace

Result<IdTokenHeader, std::string> decode_id_token_header(std::string_view token) {
  const auto parts = split_token(token);
  if (!parts) return fail(std::string("the token does not have three parts"));
  // If the header part does not decode, ZQ_TRY returns the base64url decoder's error text
  // unchanged.
  const std::string header_json = ZQ_TRY(base64url_decode(parts->header));
  auto header = json::read_text(header_json, kHeaderReader);
  if (!header.ok()) return fail(header.error().text());
  return std::move(header).value();
}

json::ReadResult<JwksResponse> read_jwks_response(std::string_view text) { return json::read_text(text, kJwksReader); }

// The result points into `jwks.keys` and is valid only while that response lives unchanged.
const JwkKey* find_jwk_by_kid(const JwksResponse& jwks, std::string_view kid) {
  for (const JwkKey& key : jwks.keys) {
    if (key.kid && *key.kid == kid) return &key;
  }
  return nullptr;
}

// Both parts must be present and decodable. Only their encoding is checked here, not their length
// or value.
Result<RsaPublicKey> rsa_key_from_jwk(const JwkKey& key) {
  if (!key.n) return AppError::service_unavailable("jwks key missing n");
  if (!key.e) return AppError::service_unavailable("jwks key missing e");
  auto modulus = base64url_decode(*key.n);
  if (!modulus.ok()) return AppError::service_unavailable("invalid jwks rsa key: " + modulus.error());
  auto exponent = base64url_decode(*key.e);
  if (!exponent.ok()) return AppError::service_unavailable("invalid jwks rsa key: " + exponent.error());
  return RsaPublicKey{std::move(modulus).value(), std::move(exponent).value()};
}

Result<IdTokenClaims, std::string> decode_id_token(std::string_view token, const RsaPublicKey& key,
                                                   const IdTokenRules& rules) {
  const auto parts = split_token(token);
  if (!parts) return fail(std::string("the token does not have three parts"));
  // Only RS256 is accepted, so a token naming any other algorithm is refused before a key is
  // built.
  const IdTokenHeader header = ZQ_TRY(decode_id_token_header(token));
  if (header.alg != "RS256") return fail(std::string("invalid algorithm"));

  auto signature = base64url_decode(parts->signature);
  if (!signature.ok()) return fail("invalid signature encoding: " + signature.error());
  const auto public_key = rsa_public_key(key);
  if (!public_key) return fail(std::string("invalid RSA key"));
  // The signed text is the raw header, the dot and the raw payload. It is a prefix of the token,
  // so the view needs no copy.
  const std::string_view signed_text = token.substr(0, parts->header.size() + 1 + parts->payload.size());
  if (!rs256_signature_matches(public_key.get(), signed_text, *signature)) return fail(std::string("invalid signature"));

  auto payload = base64url_decode(parts->payload);
  if (!payload.ok()) return fail("invalid payload encoding: " + payload.error());
  auto document = json::parse_document(*payload);
  if (!document.ok()) return fail(document.error().text());
  // A payload that is valid JSON but not an object gets the same type message the claims reader
  // would give.
  if (document->root().kind() != json::Kind::Object) {
    return fail(json::invalid_type_message(document->root().kind(), "struct IdTokenClaims"));
  }
  ZQ_TRY_STATUS(validate_claims(document->root(), rules));
  // The reader runs on the document that was just validated, so `sub` and the types of the
  // remaining fields are checked last.
  auto claims = kClaimsReader.read(document->root());
  if (!claims.ok()) return fail(claims.error().text());
  return std::move(claims).value();
}

}  // namespace zelqor::auth
