/*
 * Keeps the session secret as one libsecret item, found by the schema name and a single account
 * attribute, through the library's blocking calls. Read, write and remove all pass the same
 * attribute pair, so they address the same item. Each call takes any GError into a handle, so it
 * is freed on every path.
 */
#include "auth/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <string_view>

namespace zelqor::auth {
namespace {

constexpr const char* kAccountAttribute = "account";
constexpr const char* kAccountName = "auth-session";
// Keeps the local NUL-terminated name in step with kSessionAccount, because libsecret's variadic
// attributes need a C string.
static_assert(std::string_view(kAccountName) == kSessionAccount);
constexpr const char* kItemLabel = "Zelqor sign-in session";

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValueHandle = std::unique_ptr<SecretValue, ValueUnref>;

std::string error_text(const ErrorHandle& error, const char* fallback) {
  return error && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

class SecretServiceStore final : public CredentialStore {
 public:
  SecretServiceStore() : schema_name_(kKeychainService) {
    // schema_.name points into schema_name_, which is declared first and so is built first. The
    // schema is valid only while this object lives.
    schema_.name = schema_name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry with a null name ends libsecret's attribute list.
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  Result<std::optional<std::string>, std::string> read() override {
    GError* raw_error = nullptr;
    ValueHandle value(secret_password_lookup_binary_sync(&schema_, nullptr, &raw_error, kAccountAttribute,
                                                         kAccountName, nullptr));
    const ErrorHandle error(raw_error);
    if (error) return fail(error_text(error, "the keychain entry could not be read"));
    // When there is no error and no value, no entry exists.
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The copy uses the length from secret_value_get, so it keeps every byte, a NUL included.
    return std::optional<std::string>(std::string(bytes, length));
  }

  Status<std::string> write(std::string_view secret) override {
    const std::string text(secret);
    GError* raw_error = nullptr;
    const gboolean stored = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, kItemLabel, text.c_str(),
                                                       nullptr, &raw_error, kAccountAttribute, kAccountName,
                                                       nullptr);
    const ErrorHandle error(raw_error);
    // A FALSE result without a GError also counts as a failure and takes the fixed fallback text.
    if (error || !stored) return fail(error_text(error, "the keychain entry could not be written"));
    return {};
  }

  Status<std::string> remove() override {
    GError* raw_error = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(&schema_, nullptr, &raw_error, kAccountAttribute, kAccountName, nullptr);
    const ErrorHandle error(raw_error);
    if (error) return fail(error_text(error, "the keychain entry could not be deleted"));
    return {};
  }

 private:
  std::string schema_name_;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace zelqor::auth
