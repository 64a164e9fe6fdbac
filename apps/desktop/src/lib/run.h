#pragma once
// The program's entry and the assembly of the application: plugins, hooks, the application context
// and the event loop. Every failure here is fatal: its message goes to standard error and the
// process ends with exit code 101.

#include "context/app_context.h"
#include "framework/framework.h"

namespace quorvex {

// The process entry; takes nothing from the command line.
void app_main();

// Assembles, builds and runs the application; returns only when the event loop has ended.
void run();

// The builder with the plugins in their fixed order (single instance first, then opener, dialog,
// start at login, self-update) and the dispatcher, setup hook and window-event hook installed.
Builder assemble_builder();

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it.
AppContext create_context(const AssetMap& assets);

}  // namespace quorvex
