/*
 * Keeps secrets in the desktop's secret service through libsecret under one schema with a single
 * string attribute, name, and draws random bytes from libsodium. Lookup and store run
 * synchronously. A GError becomes the error text and is freed. The folder argument each function
 * takes is not used here.
 */
#include <libsecret/secret.h>
#include <sodium.h>

#include <stdexcept>

#include "os/os.h"

namespace quorvex::os {
namespace {

const SecretSchema* schema() {
  // The attribute list ends at the entry with a null name; lookups and stores here pass only name.
  static const SecretSchema s = {"com.quorvex.desktop.Secret",
                                 SECRET_SCHEMA_NONE,
                                 {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "the secret store failed";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

Result<std::optional<std::string>> secret_lookup(const std::filesystem::path&, const std::string& name) {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "name", name.c_str(), nullptr);
  if (error) return std::unexpected(take_error(error));
  // No error and no value means nothing is stored under this name, answered as an empty optional
  // rather than an error.
  if (!value) return std::optional<std::string>{};
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

bool secret_kept(const std::filesystem::path&, const std::string&) { return false; }

Result<std::string> secret_store(const std::filesystem::path&, const std::string& name, const std::string& value,
                                 IfExists) {
  GError* error = nullptr;
  const std::string label = "Quorvex " + name;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error, "name",
                             name.c_str(), nullptr);
  if (error) return std::unexpected(take_error(error));
  // Answers the value it was given; the IfExists choice is not looked at.
  return value;
}

std::string random_bytes(std::size_t count) {
  // sodium_init is called on every request and answers below zero only on failure, which is
  // thrown.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::string out(count, '\0');
  randombytes_buf(out.data(), count);
  return out;
}

}  // namespace quorvex::os
