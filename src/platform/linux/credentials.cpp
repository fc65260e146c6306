// The credential store on Linux: the Secret Service (GNOME Keyring, KWallet) through libsecret,
// with the generic schema so that other tools find the entry by its service and user name.

#include "platform/credentials.h"

#include <libsecret/secret.h>

namespace platform {
namespace {

SecretSchema generic_schema() {
  SecretSchema schema{};
  schema.name = "org.freedesktop.Secret.Generic";
  // Entries written by other tools under the same attributes count too.
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

// The pieces every operation needs, released together.
class Entry {
 public:
  explicit Entry(const CredentialName& name) : schema_(generic_schema()) {
    GError* error = nullptr;
    // Opening a session talks to the store, so an unreachable bus or a missing service shows
    // here rather than half-way through an operation.
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    if (service_ == nullptr) return;
    attributes_ = secret_attributes_build(&schema_, "service", name.service.c_str(), "username",
                                          name.user.c_str(), nullptr);
  }
  ~Entry() {
    if (attributes_ != nullptr) g_hash_table_unref(attributes_);
    if (service_ != nullptr) g_object_unref(service_);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  bool available() const { return service_ != nullptr && attributes_ != nullptr; }
  SecretService* service() const { return service_; }
  const SecretSchema* schema() const { return &schema_; }
  GHashTable* attributes() const { return attributes_; }

 private:
  SecretSchema schema_;
  SecretService* service_ = nullptr;
  GHashTable* attributes_ = nullptr;
};

}  // namespace

std::optional<std::string> read_credential(const CredentialName& name) {
  Entry entry(name);
  if (!entry.available()) return std::nullopt;
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(entry.service(), entry.schema(),
                                                  entry.attributes(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> secret;
  if (bytes != nullptr) secret.emplace(bytes, length);
  secret_value_unref(value);
  return secret;
}

std::optional<CredentialWriteError> write_credential(const CredentialName& name,
                                                     const std::string& secret) {
  Entry entry(name);
  if (!entry.available()) return CredentialWriteError{true, {}};
  SecretValue* value =
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  const std::string label = name.service + " (" + name.user + ")";
  const gboolean stored =
      secret_service_store_sync(entry.service(), entry.schema(), entry.attributes(),
                                SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  if (stored && error == nullptr) return std::nullopt;
  CredentialWriteError failure{false, error != nullptr ? error->message : "not stored"};
  if (error != nullptr) g_error_free(error);
  return failure;
}

void delete_credential(const CredentialName& name) {
  Entry entry(name);
  if (!entry.available()) return;
  GError* error = nullptr;
  secret_service_clear_sync(entry.service(), entry.schema(), entry.attributes(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
}

}  // namespace platform
