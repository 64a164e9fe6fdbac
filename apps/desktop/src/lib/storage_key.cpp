#include "lib/storage_key.h"

#include <fstream>
#include <sstream>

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
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string key(trim_white_space(utf8_lossy(s.str())));
  if (!in.good() && !in.eof()) return std::unexpected("cannot read " + utf8_from_path(path));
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

Result<std::string> file_key(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string key = new_key();
  if (auto written = os::write_private_file(path, key); !written) {
    // Another start may have made it first; its key is the one to use.
    if (std::filesystem::exists(path, ec)) {
      auto theirs = read_key_file(path);
      if (theirs && theirs->empty())
        return std::unexpected("the stored key in " + utf8_from_path(path) + " is damaged");
      return theirs;
    }
    return std::unexpected(written.error());
  }
  return key;
}

// Not a coroutine: g++ 12 mishandles values captured by lambdas inside one.
asio::awaitable<TaskResult<Result<std::string>>> key_on_pool(Runtime& runtime, std::filesystem::path dir) {
  return runtime.spawn_blocking([folder = std::move(dir)] { return load_or_create_storage_key(folder); }, Pool::quick);
}

}  // namespace

Result<std::string> load_or_create_storage_key(const std::filesystem::path& data_dir) {
  const auto fallback = data_dir / storage_key_name;
  std::error_code ec;
  if (std::filesystem::exists(fallback, ec)) {
    keep_private(fallback);
    auto key = read_key_file(fallback);
    if (!key || !key->empty()) return key;
    // Not a key: replaced like a missing one (the session sealed with it cannot be opened anyway).
    std::filesystem::remove(fallback, ec);
    return file_key(fallback);
  }

  const auto stored = os::secret_lookup(data_dir, storage_key_name);
  if (!stored) return file_key(fallback);  // no secret store runs here
  if (*stored && well_formed(**stored)) return **stored;
  std::string key = new_key();
  if (!os::secret_store(data_dir, storage_key_name, key)) return file_key(fallback);
  return key;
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
