#include "framework/gtk/web_data.h"

#include <cerrno>
#include <cstdio>
#include <tuple>

#include "base/result.h"
#include "base/text.h"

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

// A copy of `folder` in a new folder of `parent`, removed when the copy's owner ends.
Result<OwnedFolder> copy_folder(const std::filesystem::path& folder, const std::filesystem::path& parent,
                                const std::string& prefix) {
  CharPtr made(g_strdup((parent / (prefix + "-XXXXXX")).c_str()));
  if (!g_mkdtemp_full(made.get(), 0700)) return std::unexpected(utf8_from_path(parent) + ": " + g_strerror(errno));
  OwnedFolder copy{std::filesystem::path(made.get())};
  std::error_code ec;
  using Options = std::filesystem::copy_options;
  std::filesystem::copy(folder, copy.path(), Options::recursive | Options::copy_symlinks, ec);
  if (ec) return std::unexpected(utf8_from_path(copy.path()) + ": " + ec.message());
  return copy;
}

}  // namespace

OwnedFolder& OwnedFolder::operator=(OwnedFolder&& other) noexcept {
  if (this != &other) {
    const OwnedFolder gone(std::move(*this));
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

OwnedFolder::~OwnedFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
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
  std::error_code ec;
  const auto room = std::filesystem::space(g_get_user_runtime_dir(), ec);
  Result<std::uintmax_t> copy_room = room.available;
  if (ec) copy_room = std::unexpected(named(g_get_user_runtime_dir(), ec.message()));
  WebData web = choose_web_data(data_dir, look_at_folder(data_dir), cache_dir, look_at_folder(cache_dir), copy_room);
  // Mesa maps its shader cache's index from the cache folder: on a full disk the web process ends
  // with SIGBUS at its first shader, and again at every reload.
  if (web.shader_cache_off) g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
  return web;
}

void copy_web_data(WebData& web) {
  if (web.place != DataPlace::copy || web.copy) return;
  const std::string identifier = utf8_from_path(web.data_dir.parent_path().filename());
  auto copy = copy_folder(web.data_dir, g_get_user_runtime_dir(), identifier + "-webview");
  if (!copy) {
    web = choose_web_data(web.data_dir, web.data, web.cache_dir, web.cache, std::unexpected(copy.error()));
    return;
  }
  web.data_dir = copy->path();
  web.copy = std::move(*copy);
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
