#pragma once
// Every way the program ends takes the path of Quit: the event loop ends, and what the run holds
// (the copy of the page's data) is released after it.

#include <chrono>
#include <functional>

namespace quorvex::gtk {

// SIGTERM, SIGINT and SIGHUP call `end` on the main loop. A signal the program was started with
// ignored (nohup, a background job of a script) stays ignored.
void end_on_signals(std::function<void()> end);

// The loss of the X display (a logout) writes "the connection to the display <name> was lost" to
// standard error and calls `end` at once, where GDK would end the process without releasing
// anything. `end` must not return: GTK cannot go on without its display, and a window still being
// made when the display went would end the process on the next call. Nothing for a display other
// than X11.
void end_on_lost_display(std::function<void()> end);

// Ends the web engine's processes that this one started (their names begin with "WebKit") and waits
// up to `limit` for them to be gone. They write into the page's data folder on their own, and would
// make a folder removed under them again.
void end_web_processes(std::chrono::milliseconds limit);

}  // namespace quorvex::gtk
