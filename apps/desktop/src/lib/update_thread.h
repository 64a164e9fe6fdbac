#pragma once
// The update thread: one plain thread that runs an update cycle 30 s after it starts and then
// 3600 s after each cycle ends, for the life of the process.

#include <asio/awaitable.hpp>

#include <filesystem>

#include "framework/framework.h"

namespace quorvex {

// Whether a component of `executable` (the drive or volume prefix, a folder or the file name) is
// exactly "target": a development build, which never updates itself.
bool is_development_path(const std::filesystem::path& executable);

// Starts the detached update thread unless the executable's path cannot be read or is a
// development path. A thread that cannot be started ends the program ("failed to spawn thread").
void start_update_thread(App& app);

// The update thread's body; never returns.
[[noreturn]] void update_check_loop(App& app);

// One update cycle; an error is printed as "update check failed: <text>".
asio::awaitable<Status> update_task(App& app);

}  // namespace quorvex
