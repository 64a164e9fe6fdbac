#include "update/update_thread.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "base/fatal.h"
#include "os/os.h"
#include "runtime/runtime.h"
#include "update/update_task.h"

namespace quorvex {

bool is_development_path(const std::filesystem::path& executable) {
  for (const auto& part : executable) {
    if (part == executable.root_directory() || part == "." || part == "..") continue;
    if (part.native() == std::filesystem::path::string_type{'t', 'a', 'r', 'g', 'e', 't'}) return true;
  }
  return false;
}

void start_update_thread(App& app) {
  const auto executable = os::executable_path();
  if (!executable || is_development_path(*executable)) return;
  try {
    std::thread([&app] { update_check_loop(app); }).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

void update_check_loop(App& app, const UpdateSchedule& schedule) {
  const auto sleep = [&](std::chrono::seconds d) {
    if (schedule.sleep) schedule.sleep(d);
    else std::this_thread::sleep_for(d);
  };
  sleep(schedule.first_delay);
  for (int done = 0; !schedule.cycles || done < *schedule.cycles; ++done) {
    const Status result = app.runtime().block_on<Status>([&app, &schedule]() -> asio::awaitable<Status> {
      return schedule.cycle ? schedule.cycle(app) : update_task(app);
    });
    if (!result) {
      std::fprintf(stderr, "update check failed: %s\n", result.error().c_str());
      std::fflush(stderr);
    }
    if (schedule.cycles && done + 1 == *schedule.cycles) return;
    sleep(schedule.interval);
  }
}

void update_check_loop(App& app) {
  update_check_loop(app, UpdateSchedule{});
  std::abort();  // unreachable: the default schedule has no end
}

}  // namespace quorvex
