/*
 * Finds the user's settings folder: an absolute XDG_CONFIG_HOME as it is, or else .config under
 * HOME, or else under the home folder in the password database; it is an error when no home is
 * known.
 */
#include <pwd.h>
#include <unistd.h>

#include "os/os.h"

namespace quorvex::os {

Result<std::filesystem::path> roaming_app_data() {
  // XDG: a relative value is invalid and must be ignored.
  if (auto config = env("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/')
    return std::filesystem::path(*config);
  std::string home;
  if (auto h = env("HOME"); h && !h->empty()) {
    home = *h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0]) {
    home = pw->pw_dir;
  }
  if (home.empty()) return std::unexpected("the home folder is not known (HOME is not set)");
  return std::filesystem::path(home) / ".config";
}

}  // namespace quorvex::os
