/*
 * Removes XDG folder variables whose values are not absolute paths, and checks that a folder,
 * chiefly $XDG_RUNTIME_DIR, is a real directory owned by the effective user with mode exactly
 * 0700. Each failing check returns its reason as text.
 */
#include "framework/gtk/xdg.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvex::gtk {

void forget_relative_xdg_folders() {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const char* value = g_getenv(name);
    // An empty value has '\0' first, not '/', so a variable set to an empty text is removed too.
    if (value && value[0] != '/') g_unsetenv(name);
  }
  for (const char* name : {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
    const char* value = g_getenv(name);
    if (!value) continue;
    std::string kept;
    for (std::string_view rest = value; !rest.empty();) {
      // find gives npos when no colon is left, and the clamp to the size makes the last entry the
      // whole rest.
      const std::size_t end = std::min(rest.find(':'), rest.size());
      // Empty entries, as in "a::b" or a trailing colon, do not start with '/' and are dropped;
      // "/usr/local/share:share:/usr/share" keeps "/usr/local/share:/usr/share".
      if (const std::string_view entry = rest.substr(0, end); entry.starts_with('/'))
        kept += (kept.empty() ? "" : ":") + std::string(entry);
      // After the last entry end equals the size, so the clamp empties `rest` and ends the loop.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // A list with no absolute entry is removed rather than set to an empty text.
    if (kept.empty()) g_unsetenv(name);
    else g_setenv(name, kept.c_str(), TRUE);
  }
}

Result<std::filesystem::path> private_folder(const std::filesystem::path& dir) {
  const std::string name = dir.string();
  struct stat st {};
  // lstat does not follow a link, so the link check below can see one; the reason comes from
  // errno, e.g. "No such file or directory".
  if (::lstat(name.c_str(), &st) != 0) return std::unexpected(name + ": " + g_strerror(errno));
  if (S_ISLNK(st.st_mode)) return std::unexpected(name + ": a symbolic link, not a folder");
  if (!S_ISDIR(st.st_mode)) return std::unexpected(name + ": not a folder");
  if (st.st_uid != ::geteuid()) return std::unexpected(name + ": not this user's own folder");
  // The mask also keeps the setuid, setgid and sticky bits, so 01700 fails as well as 0755.
  if ((st.st_mode & 07777) != 0700) {
    std::array<char, 8> mode{};
    std::snprintf(mode.data(), mode.size(), "%04o", st.st_mode & 07777);
    return std::unexpected(name + ": its mode is " + mode.data() + ", where a folder of this user's alone has 0700");
  }
  return dir;
}

Result<std::filesystem::path> private_runtime_dir() {
  const char* value = g_getenv("XDG_RUNTIME_DIR");
  // Unset and empty give the same reason.
  if (!value || !value[0]) return std::unexpected("XDG_RUNTIME_DIR is not set");
  const std::string dir = value;
  if (dir.front() != '/') return std::unexpected("XDG_RUNTIME_DIR is not an absolute path: " + dir);
  return private_folder(dir);
}

}  // namespace quorvex::gtk
