#pragma once
// The update thread: one plain thread that runs an update cycle 30 s after it starts and then
// 3600 s after each cycle ends, for the life of the process.

#include <asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "framework/framework.h"

namespace quorvex {

// Whether a component of `executable` (the drive or volume prefix, a folder or the file name) is
// exactly "target": a development build, which never updates itself.
bool is_development_path(const std::filesystem::path& executable);

// Starts the detached update thread unless the executable's path cannot be read or is a
// development path. A thread that cannot be started ends the program ("failed to spawn thread").
void start_update_thread(App& app);

// Stops the update threads holding `app` and waits until they have let go of it: a wait ends at
// once, a cycle in progress is finished first. The program never stops its thread, which lives as
// long as the process; tests do, before the application they gave goes.
void stop_update_threads(App& app);

// The loop's waits and its cycle; tests shorten the waits and count the cycles.
struct UpdateSchedule {
  std::chrono::seconds first_delay{30};
  std::chrono::seconds interval{3600};
  // Empty: the thread waits, ending the wait when stop_update_threads asks. Answers whether to go
  // on.
  std::function<bool(std::chrono::seconds)> sleep;
  std::function<asio::awaitable<Status>(App&)> cycle;  // empty: update_task
  std::optional<int> cycles;                           // empty: forever
};

// The update thread's body; returns only when stopped.
void update_check_loop(App& app);
// The same loop on `schedule`; returns after a given number of cycles, or when stopped.
void update_check_loop(App& app, const UpdateSchedule& schedule);

}  // namespace quorvex
