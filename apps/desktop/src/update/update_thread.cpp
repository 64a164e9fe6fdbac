/*
 * Runs update cycles on detached threads and lets a caller stop them. A process-wide registry
 * counts the running threads per App and holds a stop flag per App under one mutex. Each thread
 * raises its count before it starts and lowers it when update_check_loop returns. A stop sets the
 * flag, wakes every wait and blocks until the count reaches zero. update_check_loop alternates
 * waits and cycles, and each cycle runs to completion on the App's runtime.
 */
#include "update/update_thread.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/fatal.h"
#include "os/os.h"
#include "runtime/runtime.h"
#include "update/update_task.h"

namespace quorvex {
namespace {

// The update threads of this process, by the application each holds. Never destroyed: a detached
// thread may still be on its way out when the process ends.
struct Threads {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<App*, int> running;  // threads per application
  std::map<App*, bool> stopping;

  static Threads& get() {
    static auto* threads = new Threads;
    return *threads;
  }

  // Waits `duration` or until asked to stop; true to go on.
  bool wait(App& app, std::chrono::seconds duration) {
    std::unique_lock lock(mutex);
    // The predicate is also checked before waiting. A stop already requested returns false at
    // once, and operator[] adds a false entry for an unseen App.
    return !changed.wait_for(lock, duration, [&] { return stopping[&app]; });
  }
};

}  // namespace

bool is_development_path(const std::filesystem::path& executable) {
  for (const auto& part : executable) {
    if (part == executable.root_directory() || part == "." || part == "..") continue;
    // Components are compared whole, in the platform's native string type. "Target", "targets" and
    // "target.exe" do not match; the root and "." or ".." parts are skipped.
    if (part.native() == std::filesystem::path::string_type{'t', 'a', 'r', 'g', 'e', 't'}) return true;
  }
  return false;
}

void start_update_thread(App& app) {
  const auto executable = os::executable_path();
  if (!executable || is_development_path(*executable)) return;
  Threads& threads = Threads::get();
  {
    std::lock_guard lock(threads.mutex);
    // The count is raised before the thread exists, so a stop issued right away still waits for
    // it.
    ++threads.running[&app];
  }
  try {
    std::thread([&app, &threads] {
      update_check_loop(app);
      std::lock_guard lock(threads.mutex);
      --threads.running[&app];
      threads.changed.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

void stop_update_threads(App& app) {
  Threads& threads = Threads::get();
  std::unique_lock lock(threads.mutex);
  threads.stopping[&app] = true;
  threads.changed.notify_all();
  threads.changed.wait(lock, [&] { return threads.running[&app] == 0; });
  // Erasing the entries lets a later start begin fresh. A second stop finds a count of zero and
  // returns at once.
  threads.running.erase(&app);
  threads.stopping.erase(&app);
}

void update_check_loop(App& app, const UpdateSchedule& schedule) {
  const auto sleep = [&](std::chrono::seconds d) {
    return schedule.sleep ? schedule.sleep(d) : Threads::get().wait(app, d);
  };
  if (!sleep(schedule.first_delay)) return;
  // With cycles 3 the order is: first delay, cycle, interval, cycle, interval, cycle. No wait
  // follows the last cycle.
  for (int done = 0; !schedule.cycles || done < *schedule.cycles; ++done) {
    const Status result = app.runtime().block_on<Status>([&app, &schedule]() -> asio::awaitable<Status> {
      return schedule.cycle ? schedule.cycle(app) : update_task(app);
    });
    if (!result) {
      std::fprintf(stderr, "update check failed: %s\n", result.error().c_str());
      std::fflush(stderr);
    }
    if (schedule.cycles && done + 1 == *schedule.cycles) return;
    if (!sleep(schedule.interval)) return;
  }
}

void update_check_loop(App& app) { update_check_loop(app, UpdateSchedule{}); }

}  // namespace quorvex
