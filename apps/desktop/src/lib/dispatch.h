#pragma once
// The host's IPC command dispatcher and its three inline commands.

#include <cstdint>
#include <string>

#include "framework/framework.h"

namespace quorvex {

// Answers whether the call names one of the host's commands. Inline commands run here on the
// main thread; the others move into a task on the async runtime and answer from there.
bool dispatch_command(App& app, Invoke& call);

// The tray tooltip for a number of open alerts.
std::string tooltip_for_count(std::uint32_t count);

void set_open_count(App& app, Invoke& call);
void claude_app_installed(App& app, Invoke& call);
void open_privacy_settings(App& app, Invoke& call);

}  // namespace quorvex
