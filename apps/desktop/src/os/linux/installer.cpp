#include <fstream>
#include <iterator>

#include "os/os.h"

namespace quorvex::os {

std::vector<std::string> program_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t at = 0; at < all.size();) {
    const auto end = all.find('\0', at);
    args.push_back(all.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

Status start_installer(const std::filesystem::path&, const std::string&) {
  return std::unexpected("updates are installed only on Windows: the Linux build has no installer to start");
}

}  // namespace quorvex::os
