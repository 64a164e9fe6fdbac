#include "framework/gtk/web_data.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <tuple>

#include "base/result.h"
#include "base/text.h"
#include "framework/gtk/xdg.h"

namespace quorvex::gtk {
namespace {

std::string named(const std::filesystem::path& folder, const std::string& why) {
  return utf8_from_path(folder) + ": " + why;
}

// Why a file written into `folder` fails; nothing when it keeps its bytes. A file is written, not
// only made: a full file system still makes empty files.
std::optional<std::string> write_refused(const std::filesystem::path& folder) {
  const CharPtr unique(g_uuid_string_random());
  const ObjectPtr<GFile> probe(g_file_new_for_path((folder / (std::string(".write-test-") + unique.get())).c_str()));
  GError* raw = nullptr;
  ObjectPtr<GFileOutputStream> out(g_file_create(probe.get(), G_FILE_CREATE_PRIVATE, nullptr, &raw));
  if (out) {
    const std::string block(4096, '\0');
    if (g_output_stream_write_all(G_OUTPUT_STREAM(out.get()), block.data(), block.size(), nullptr, nullptr, &raw))
      g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, &raw);
    out.reset();
    g_file_delete(probe.get(), nullptr, nullptr);
  }
  if (const ErrorPtr error(raw); error) return std::string(error->message);
  return std::nullopt;
}

// The files stored under `folder` (write tests left out) and their bytes; an error when the
// folder itself cannot be read.
Result<std::pair<std::uintmax_t, std::uintmax_t>> stored_under(const std::filesystem::path& folder) {
  std::error_code ec;
  if (const std::filesystem::directory_iterator top(folder, ec); ec) return std::unexpected(ec.message());
  std::uintmax_t files = 0, bytes = 0;
  using Options = std::filesystem::directory_options;
  std::filesystem::recursive_directory_iterator it(folder, Options::skip_permission_denied, ec);
  for (const std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().filename().string().starts_with(".write-test-")) continue;
    ++files;
    if (const auto size = it->file_size(ec); !ec) bytes += size;
  }
  return std::pair(files, bytes);
}

// The descriptor of the folder `path` holding its lock; -1 when it is not a folder of this user's
// (a link included), another run holds it, or it went since it was opened.
int lock_folder(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat held {
  }, now{};
  if (::fstat(fd, &held) != 0 || held.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::lstat(path.c_str(), &now) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies what the folder `from` holds into the folder `to`: folders and files, and nothing else.
Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::directory_iterator it(from, ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& source = it->path();
    const std::filesystem::path target = to / source.filename();
    const std::filesystem::file_status status = it->symlink_status(ec);
    if (ec) return std::unexpected(named(source, ec.message()));
    if (std::filesystem::is_symlink(status))
      return std::unexpected(named(source, "a symbolic link, which a copy does not follow"));
    if (std::filesystem::is_directory(status)) {
      if (!std::filesystem::create_directory(target, ec)) return std::unexpected(named(target, ec.message()));
      if (auto copied = copy_tree(source, target); !copied) return copied;
    } else if (std::filesystem::is_regular_file(status)) {
      if (!std::filesystem::copy_file(source, target, ec)) return std::unexpected(named(target, ec.message()));
    } else {
      return std::unexpected(named(source, "neither a file nor a folder"));
    }
  }
  if (ec) return std::unexpected(named(from, ec.message()));
  return {};
}

std::string copy_prefix(const std::string& identifier) { return identifier + "-webview-"; }

}  // namespace

Result<RunFolder> RunFolder::make(const std::filesystem::path& parent, const std::string& prefix) {
  // Another start's removal of ended copies may take a new folder before it is locked: then a
  // second is made.
  for (int attempt = 0; attempt < 3; ++attempt) {
    CharPtr made(g_strdup((parent / (prefix + "XXXXXX")).c_str()));
    if (!g_mkdtemp_full(made.get(), 0700)) return std::unexpected(named(parent, g_strerror(errno)));
    if (const int lock = lock_folder(made.get()); lock >= 0) return RunFolder(made.get(), lock);
  }
  return std::unexpected(named(parent, "no folder of its own could be locked"));
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    const RunFolder gone(std::move(*this));
    path_ = std::exchange(other.path_, {});
    lock_ = std::exchange(other.lock_, -1);
  }
  return *this;
}

RunFolder::~RunFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  ::close(lock_);
}

FolderState look_at_folder(const std::filesystem::path& folder) {
  FolderState state;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    state.unusable = ec.message();
    return state;
  }
  const auto stored = stored_under(folder);
  if (!stored) {
    state.unusable = stored.error();
    return state;
  }
  std::tie(state.stored_files, state.stored_bytes) = *stored;
  state.unwritable = write_refused(folder);
  if (const auto space = std::filesystem::space(folder, ec); !ec) state.available = space.available;
  return state;
}

WebData choose_web_data(std::filesystem::path data_dir, const FolderState& data, std::filesystem::path cache_dir,
                        const FolderState& cache, const Result<std::uintmax_t>& copy_room) {
  WebData web;
  web.data_dir = std::move(data_dir);
  web.cache_dir = std::move(cache_dir);
  web.data = data;
  web.cache = cache;

  std::optional<std::string> cache_refused;
  if (cache.unusable || cache.unwritable)
    cache_refused = named(web.cache_dir, cache.unusable ? *cache.unusable : *cache.unwritable);
  else if (cache.available < shader_cache_free_space)
    cache_refused = named(web.cache_dir, "only " + std::to_string(cache.available / 1024) + " KiB free");
  web.shader_cache_off = cache_refused.has_value();

  // A full disk fails the storage's writes and, as its databases need room to open, its reads in
  // place too: what a signed-in user stored is read from a copy, and the folder is left as it is.
  std::string why;
  if (data.unusable) {
    web.place = DataPlace::memory;
    why = named(web.data_dir, *data.unusable);
  } else if (data.unwritable && data.stored_files == 0) {
    web.place = DataPlace::memory;
    why = named(web.data_dir, *data.unwritable);
  } else if (data.unwritable && !copy_room) {
    web.place = DataPlace::memory;
    why = named(web.data_dir, *data.unwritable) + "; no copy can be made: " + copy_room.error();
  } else if (data.unwritable && data.stored_bytes > *copy_room / 2) {
    web.place = DataPlace::memory;
    why = named(web.data_dir, *data.unwritable) + "; its " + std::to_string(data.stored_bytes / 1024) +
          " KiB take too much of the " + std::to_string(*copy_room / 1024) + " KiB free for a copy";
  } else if (data.unwritable) {
    web.place = DataPlace::copy;
    web.notes.push_back(
        "the page's storage is read from a copy until the program ends, and changes are not kept, "
        "as a folder cannot take files: " +
        named(web.data_dir, *data.unwritable));
  }
  if (web.place == DataPlace::memory) {
    web.notes.push_back("the page's storage is kept in memory until the program ends, as a folder cannot take files: " +
                        why + (cache_refused ? "; " + *cache_refused : ""));
    return web;
  }
  if (cache_refused)
    web.notes.push_back("the GL shader cache is off until the program ends, as a folder cannot take files: " +
                        *cache_refused);
  return web;
}

WebData decide_web_data(const std::string& identifier) {
  const auto data_dir = std::filesystem::path(g_get_user_data_dir()) / identifier / "webview";
  const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
  // The copy holds the sealed session: only a folder nobody else can read, and which a reboot
  // empties, takes it.
  const Result<std::filesystem::path> runtime = private_runtime_dir();
  Result<std::uintmax_t> copy_room = std::unexpected(runtime ? std::string() : runtime.error());
  if (runtime) {
    std::error_code ec;
    const auto room = std::filesystem::space(*runtime, ec);
    copy_room = room.available;
    if (ec) copy_room = std::unexpected(named(*runtime, ec.message()));
  }
  WebData web = choose_web_data(data_dir, look_at_folder(data_dir), cache_dir, look_at_folder(cache_dir), copy_room);
  web.identifier = identifier;
  if (runtime) web.copy_parent = *runtime;
  // Mesa maps its shader cache's index from the cache folder: on a full disk the web process ends
  // with SIGBUS at its first shader, and again at every reload.
  if (web.shader_cache_off) g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
  return web;
}

void copy_web_data(WebData& web) {
  if (web.place != DataPlace::copy || web.copy) return;
  Result<RunFolder> copy = web.copy_parent.empty() ? std::unexpected(std::string("no private runtime folder"))
                                                   : RunFolder::make(web.copy_parent, copy_prefix(web.identifier));
  if (copy) {
    if (auto copied = copy_tree(web.data_dir, copy->path()); !copied) copy = std::unexpected(copied.error());
  }
  if (!copy) {
    const WebData chosen =
        choose_web_data(web.data_dir, web.data, web.cache_dir, web.cache, std::unexpected(copy.error()));
    web.place = chosen.place;
    web.notes = chosen.notes;
    return;
  }
  web.data_dir = copy->path();
  web.copy = std::move(*copy);
}

void remove_ended_copies(const std::filesystem::path& folder, const std::string& identifier) {
  const std::string prefix = copy_prefix(identifier);
  std::vector<std::filesystem::path> named_so;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && name.size() == prefix.size() + 6) named_so.push_back(it->path());
  }
  for (const std::filesystem::path& copy : named_so) {
    // Held while it goes, so that no start takes it meanwhile.
    const int lock = lock_folder(copy);
    if (lock < 0) continue;
    std::filesystem::remove_all(copy, ec);
    ::close(lock);
  }
}

ObjectPtr<WebKitWebsiteDataManager> make_data_manager(const WebData& data) {
  for (const std::string& note : data.notes) std::fprintf(stderr, "%s\n", note.c_str());
  std::fflush(stderr);
  if (data.place == DataPlace::memory)
    return ObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  return ObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.data_dir.c_str(),
                   "base-cache-directory", data.cache_dir.c_str(), nullptr)));
}

}  // namespace quorvex::gtk
