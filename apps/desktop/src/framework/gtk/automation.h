#pragma once
// WebKitWebDriver may drive the window `main` only when it started the program for a session: it
// passes `--automation` (configured through its browser options) and sets its inspector address in
// the environment. Any other start leaves automation off and runs no inspector server at all.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace quorvex::gtk {

class GtkApp;

// True when the command line carries `--automation` after the program name and the environment
// names the driver's inspector server.
bool started_by_driver(const std::vector<std::string>& args, const char* inspector_address);

// Decides for this process; in a start not made by the driver, also removes the inspector
// addresses from the environment so that the web engine opens no remote inspector. Call before
// any web view or context exists.
bool decide_automation(const std::vector<std::string>& args);

// Lets the driver start sessions on `context`; each session's browsing context is the web view of
// the window `main`.
void allow_automation(WebKitWebContext* context, GtkApp& app);

}  // namespace quorvex::gtk
