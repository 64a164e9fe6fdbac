#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "os/os.h"

namespace quorvex::os {

std::optional<std::string> env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

std::optional<std::string> computer_name() {
  if (auto name = env("COMPUTERNAME"); name && !name->empty()) return name;
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host) != 0 || host[0] == '\0') return std::nullopt;
  return std::string(host);
}

}  // namespace quorvex::os
