#include "lib/storage_key.h"

#include <mutex>
#include <optional>

#include "base/text.h"
#include "os/os.h"
#include "runtime/runtime.h"

namespace quorvex {
namespace {

constexpr std::size_t key_bytes = 32;

bool well_formed(const std::string& key) {
  return key.size() == 44 && key.ends_with('=') &&
         key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
             std::string::npos;
}

std::string new_key() { return base64_encode(os::random_bytes(key_bytes)); }

// The file's key; an empty text when the file holds no key (damaged: it is then replaced).
Result<std::string> read_key_file(const std::filesystem::path& path) {
  std::string bytes;
  if (auto read = os::read_file(path, [&](std::string_view piece) { bytes += piece; }); !read)
    return std::unexpected("cannot read " + utf8_from_path(path) + ": " + read.error());
  std::string key(trim_white_space(utf8_lossy(bytes)));
  if (!well_formed(key)) return std::string();
  return key;
}

// A key file others can read is closed to them before its key is used.
void keep_private(const std::filesystem::path& path) {
#ifndef _WIN32
  using std::filesystem::perms;
  std::error_code ec;
  const perms now = std::filesystem::status(path, ec).permissions();
  if (!ec && (now & (perms::group_all | perms::others_all)) != perms::none)
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write, ec);
#else
  (void)path;
#endif
}

// A new key kept in the file `path`, or the key another caller kept there first.
Result<std::string> file_key(const std::filesystem::path& path, os::IfExists if_exists) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string key = new_key();
  auto written = os::write_file_whole(path, key, if_exists);
  if (!written) return std::unexpected(written.error());
  if (*written) return key;
  auto theirs = read_key_file(path);
  if (theirs && theirs->empty()) return std::unexpected("the stored key in " + utf8_from_path(path) + " is damaged");
  return theirs;
}

// The key `data_dir` keeps: the fallback file when there is one, else the secret store's. When one
// has to be made or a damaged one replaced, `make` does so; without it, the answer is nothing.
Result<std::optional<std::string>> find_or_make_key(const std::filesystem::path& data_dir, bool make) {
  const auto fallback = data_dir / storage_key_name;
  std::error_code ec;
  if (std::filesystem::exists(fallback, ec)) {
    keep_private(fallback);
    auto key = read_key_file(fallback);
    if (!key) return std::unexpected(key.error());
    if (!key->empty()) return *key;
    if (!make) return std::nullopt;
    // Not a key: replaced like a missing one (the session sealed with it cannot be opened anyway).
    return file_key(fallback, os::IfExists::replace);
  }

  const auto stored = os::secret_lookup(data_dir, storage_key_name);
  if (!stored) {
    // A stored key that cannot be read just now (another program holds it) is still the key.
    if (os::secret_kept(data_dir, storage_key_name))
      return std::unexpected("cannot read the stored key: " + stored.error());
    if (!make) return std::nullopt;
    return file_key(fallback, os::IfExists::keep);  // no secret store runs here
  }
  if (*stored && well_formed(**stored)) return **stored;
  if (!make) return std::nullopt;
  auto kept =
      os::secret_store(data_dir, storage_key_name, new_key(), *stored ? os::IfExists::replace : os::IfExists::keep);
  if (!kept) return file_key(fallback, os::IfExists::keep);
  return *kept;
}

// Not a coroutine: g++ 12 mishandles values captured by lambdas inside one.
asio::awaitable<TaskResult<Result<std::string>>> key_on_pool(Runtime& runtime, std::filesystem::path dir) {
  return runtime.spawn_blocking([folder = std::move(dir)] { return load_or_create_storage_key(folder); }, Pool::quick);
}

}  // namespace

Result<std::string> load_or_create_storage_key(const std::filesystem::path& data_dir) {
  // Callers within the program make the key one at a time; the later ones find it.
  static std::mutex making;
  const std::lock_guard lock(making);
  // A kept key is read without the lock file, which a full disk may not let us make.
  auto found = find_or_make_key(data_dir, false);
  if (!found) return std::unexpected(found.error());
  if (*found) return **found;
  // Made or replaced by one caller at a time of every program, who looks again first: the later
  // ones find the key the first one kept.
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return std::unexpected("cannot create " + utf8_from_path(data_dir) + ": " + ec.message());
  const auto lock_file = data_dir / (std::string(storage_key_name) + ".lock");
  auto file_lock = os::FileLock::take(lock_file);
  if (!file_lock) return std::unexpected("cannot lock " + utf8_from_path(lock_file) + ": " + file_lock.error());
  found = find_or_make_key(data_dir, true);
  if (!found) return std::unexpected(found.error());
  return **found;
}

asio::awaitable<void> storage_key(App& app, Invoke call) {
  const auto dir = app.app_data_dir();
  if (!dir) {
    call.responder->reject(dir.error());
    co_return;
  }
  auto key = co_await key_on_pool(app.runtime(), *dir);
  if (!key) call.responder->reject(key.error());
  else if (!*key) call.responder->reject(key->error());
  else call.responder->resolve(**key);
}

}  // namespace quorvex
