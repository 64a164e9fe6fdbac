/*
 * Starts a detached thread that runs update_task on the runtime, first after 30 seconds and then
 * an hour after each cycle ends. Failures are printed to stderr. Development builds are excluded,
 * and so is any run whose executable path cannot be read.
 */
#include "lib/update_thread.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "base/fatal.h"
#include "os/os.h"
#include "runtime/runtime.h"

namespace quorvex {

using namespace std::chrono_literals;

bool is_development_path(const std::filesystem::path& executable) {
  for (const auto& part : executable) {
    // The root separator and the dot parts are skipped, so only real names are compared.
    if (part == executable.root_directory() || part == "." || part == "..") continue;
    // The name is spelled out as characters, so the same literal builds either a narrow or a wide
    // native string.
    if (part.native() == std::filesystem::path::string_type{'t', 'a', 'r', 'g', 'e', 't'}) return true;
  }
  return false;
}

void start_update_thread(App& app) {
  const auto executable = os::executable_path();
  if (!executable || is_development_path(*executable)) return;
  try {
    // The lambda holds app by reference, so the App must outlive the process's use of this thread.
    std::thread([&app] { update_check_loop(app); }).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

void update_check_loop(App& app) {
  std::this_thread::sleep_for(30s);
  for (;;) {
    // block_on runs one whole cycle on the runtime from this plain thread and waits for its
    // Status.
    const Status result = app.runtime().block_on<Status>([&app] { return update_task(app); });
    if (!result) {
      std::fprintf(stderr, "update check failed: %s\n", result.error().c_str());
      std::fflush(stderr);
    }
    std::this_thread::sleep_for(3600s);
  }
}

// No update feed is consulted yet: every cycle ends without an update.
asio::awaitable<Status> update_task(App&) { co_return Status{}; }

}  // namespace quorvex
