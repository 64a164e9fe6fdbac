#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/os.h"

namespace quorvex::os {
namespace {

const SecretSchema* schema() {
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
  if (!value) return std::optional<std::string>{};
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Status secret_store(const std::filesystem::path&, const std::string& name, const std::string& value) {
  GError* error = nullptr;
  const std::string label = "Quorvex " + name;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error, "name",
                             name.c_str(), nullptr);
  if (error) return std::unexpected(take_error(error));
  return {};
}

Status write_private_file(const std::filesystem::path& path, const std::string& bytes) {
  const auto os_error = [](int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(os_error(errno));
  // A file whose bytes may not have reached the disk is removed, so that nobody uses what it holds:
  // a full disk fails the write, but quotas and network homes may fail only fsync or close.
  const auto failed = [&](int code, bool open) -> Status {
    if (open) ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected(os_error(code));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed(n < 0 ? errno : ENOSPC, true);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return failed(errno, true);
  if (::close(fd) != 0) return failed(errno, false);
  return {};
}

std::string random_bytes(std::size_t count) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::string out(count, '\0');
  randombytes_buf(out.data(), count);
  return out;
}

}  // namespace quorvex::os
