/*
 * Linux versions of the OS layer's environment queries. They cover environment variables, the
 * local data folder, the running executable's path read from /proc, the command-line arguments,
 * and the computer name with a host-name fallback. Program and file names are used exactly as
 * given.
 */
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "os/linux/errors.h"
#include "os/os.h"

namespace quorvex::os {

std::optional<std::string> env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// A relative folder would be taken from the current folder; the base-directory convention says to
// ignore such a value.
std::optional<std::filesystem::path> local_app_data() {
  if (auto v = env("LOCALAPPDATA"); v && v->starts_with('/')) return std::filesystem::path(*v);
  if (auto v = env("XDG_DATA_HOME"); v && v->starts_with('/')) return std::filesystem::path(*v);
  // An empty HOME gives no folder, where the alternative would be a path relative to the current
  // folder.
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share";
  return std::nullopt;
}

std::string program_file_name(std::string_view name) { return std::string(name); }

std::filesystem::path system_program(std::string_view name) { return std::string(name); }

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  // /proc/self/exe is a link to the running file, so reading it gives the executable's path.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(linux_errors::error_text(ec.value()));
  return p;
}

// As the kernel holds it: each argument ends with a NUL byte.
std::vector<std::string> program_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // Example: "a\0b\0" gives {"a","b"}, and the final NUL ends the loop without an extra empty
  // argument. A last argument without a NUL is still taken whole, because substr runs to the end.
  while (start < raw.size()) {
    const std::size_t end = raw.find('\0', start);
    args.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

std::optional<std::string> computer_name() {
  // An empty COMPUTERNAME counts as unset and falls through to the host name.
  if (auto name = env("COMPUTERNAME"); name && !name->empty()) return name;
  // The buffer is one byte longer than HOST_NAME_MAX and zero-filled, so the name ends in a NUL
  // even at full length.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host) != 0 || host[0] == '\0') return std::nullopt;
  return std::string(host);
}

}  // namespace quorvex::os
