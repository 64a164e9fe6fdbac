/*
 * On Linux no installer can be started: starting one always fails with an explanation, and
 * can_start_installer answers false.
 */
#include "os/os.h"

namespace quorvex::os {

Status start_installer(const std::filesystem::path&, const std::string&) {
  return std::unexpected("updates are installed only on Windows: the Linux build has no installer to start");
}

bool can_start_installer() { return false; }

}  // namespace quorvex::os
