#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "os/linux/desktop_entry.h"
#include "os/linux/errors.h"
#include "os/os.h"

namespace quorvex::os {
namespace {

namespace fs = std::filesystem;
using linux_errors::error_text;

constexpr const char* group = "Desktop Entry";
// Far more than any entry holds; a larger file is not read, so never written back cut short.
constexpr std::size_t largest_entry = 64 * 1024;

Result<fs::path> entry_path(const std::string& name) {
  auto config = roaming_app_data();
  if (!config) return std::unexpected(config.error());
  return *config / "autostart" / (name + ".desktop");
}

std::string cannot(const char* what, const fs::path& path, int code) {
  return std::string("cannot ") + what + " " + path.string() + ": " + error_text(code);
}

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>;

// The entry as the desktop reads it at login.
struct Entry {
  enum class Kind { absent, ours, users, link } kind = Kind::absent;
  bool enabled = false;
  unsigned mode = 0644;                        // a user's file keeps its own when written back
  KeyFilePtr keys{nullptr, g_key_file_unref};  // a user's file that reads as a desktop entry
};

// A boolean key of the entry's group, or `otherwise` when it is missing or no boolean.
bool flag(GKeyFile* keys, const char* key, bool otherwise) {
  GError* error = nullptr;
  const gboolean value = g_key_file_get_boolean(keys, group, key, &error);
  if (error) {
    g_error_free(error);
    return otherwise;
  }
  return value != FALSE;
}

// The bytes of the file `path` opens (following a link only when `follow`); an errno on failure.
std::expected<std::string, int> read_entry_file(const fs::path& path, bool follow) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = st.st_mode == 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return std::unexpected(code);
  }
  std::string text(largest_entry, '\0');
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || size + static_cast<std::size_t>(n) == text.size()) {
      const int code = n < 0 ? errno : EFBIG;
      ::close(fd);
      return std::unexpected(code);
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(size);
  return text;
}

Result<Entry> read_entry(const fs::path& path) {
  Entry entry;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return entry;
    return std::unexpected(cannot("read", path, errno));
  }
  if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
    return std::unexpected("cannot read " + path.string() + ": it is not a file");
  entry.kind = S_ISLNK(st.st_mode) ? Entry::Kind::link : Entry::Kind::users;
  entry.mode = st.st_mode & 07777;
  auto text = read_entry_file(path, entry.kind == Entry::Kind::link);
  // A link that leads nowhere starts nothing.
  if (!text && entry.kind == Entry::Kind::link && text.error() == ENOENT) return entry;
  if (!text) return std::unexpected(cannot("read", path, text.error()));
  KeyFilePtr keys(g_key_file_new(), g_key_file_unref);
  const auto flags = GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
  // What does not read as a desktop entry is skipped at login.
  if (!g_key_file_load_from_data(keys.get(), text->data(), text->size(), flags, nullptr) ||
      !g_key_file_has_group(keys.get(), group))
    return entry;
  // How the desktop's start-up settings turn an entry off: the first by the XDG rules, the second
  // in GNOME.
  entry.enabled = !flag(keys.get(), "Hidden", false) && flag(keys.get(), "X-GNOME-Autostart-enabled", true);
  if (entry.kind == Entry::Kind::users && flag(keys.get(), desktop_entry_mark, false)) entry.kind = Entry::Kind::ours;
  entry.keys = std::move(keys);
  return entry;
}

// Writes `text` as the entry at `path`, whole, with the permission bits `mode` whatever the umask.
Status write_entry(const fs::path& path, const std::string& text, unsigned mode) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("cannot create " + path.parent_path().string() + ": " + ec.message());
  auto written = write_file_whole(path, text, IfExists::replace, mode);
  if (!written) return std::unexpected("cannot write " + path.string() + ": " + written.error());
  return {};
}

// The user's entry with its keys changed, written in its place.
Status write_keys(const fs::path& path, const Entry& entry) {
  gsize size = 0;
  const std::unique_ptr<gchar, decltype(&g_free)> text(g_key_file_to_data(entry.keys.get(), &size, nullptr), g_free);
  return write_entry(path, std::string(text.get(), size), entry.mode);
}

Status not_through_links(const fs::path& path) {
  return std::unexpected("cannot change " + path.string() +
                         ": it is a symbolic link, which this program never writes through");
}

}  // namespace

Result<bool> autostart_enabled(const std::string& name) {
  auto path = entry_path(name);
  if (!path) return std::unexpected(path.error());
  auto entry = read_entry(*path);
  if (!entry) return std::unexpected(entry.error());
  return entry->enabled;
}

Status autostart_enable(const std::string& name, const fs::path& executable, const std::vector<std::string>& args) {
  auto path = entry_path(name);
  if (!path) return std::unexpected(path.error());
  auto entry = read_entry(*path);
  if (!entry) return std::unexpected(entry.error());
  switch (entry->kind) {
    case Entry::Kind::absent:
    case Entry::Kind::ours:
      return write_entry(*path, desktop_entry(name, executable, args), 0644);
    case Entry::Kind::link:
      if (entry->enabled) return {};
      return not_through_links(*path);
    case Entry::Kind::users:
      break;
  }
  // The user's own entry is turned on where it was turned off, and keeps everything else.
  if (entry->enabled) return {};
  if (!entry->keys)
    return std::unexpected("cannot turn on " + path->string() + ": it does not read as a desktop entry");
  if (flag(entry->keys.get(), "Hidden", false)) g_key_file_set_boolean(entry->keys.get(), group, "Hidden", FALSE);
  if (!flag(entry->keys.get(), "X-GNOME-Autostart-enabled", true))
    g_key_file_set_boolean(entry->keys.get(), group, "X-GNOME-Autostart-enabled", TRUE);
  return write_keys(*path, *entry);
}

Status autostart_disable(const std::string& name) {
  auto path = entry_path(name);
  if (!path) return std::unexpected(path.error());
  auto entry = read_entry(*path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->enabled) return {};
  switch (entry->kind) {
    case Entry::Kind::absent:
      return {};
    case Entry::Kind::ours:
      if (::unlink(path->c_str()) != 0 && errno != ENOENT) return std::unexpected(cannot("remove", *path, errno));
      return {};
    case Entry::Kind::link:
      return not_through_links(*path);
    case Entry::Kind::users:
      break;
  }
  // Only this program's entry is removed; the user's is turned off as the desktop does it.
  g_key_file_set_boolean(entry->keys.get(), group, "Hidden", TRUE);
  return write_keys(*path, *entry);
}

}  // namespace quorvex::os
