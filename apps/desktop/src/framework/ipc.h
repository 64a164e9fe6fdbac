#pragma once
// The rules every backend applies to an IPC call from the page, in one place: where a call may come
// from, which framework commands the grants allow, what the framework commands do, and the
// rejection of a name nobody handles. Backends only carry the call here and its answer back.

#include <string_view>

#include "framework/framework.h"
#include "framework/ipc_message.h"

namespace quorvex {

// Serves one call that arrived from a page of `origin` (scheme://host[:port]) in the window
// `call.window_label`:
// - from any origin but the app's own, or from a window the grants do not name: rejected;
// - "<group>.<command>" of a framework group: checked against the grants, then run here;
// - anything else: handed to `dispatcher`; when it does not handle the call, rejected with
//   "Command <name> not found".
// Every call is answered exactly once, maybe later and from another thread.
void serve_ipc(App& app, const CommandDispatcher& dispatcher, Invoke call, std::string_view origin);

// Whether a URL belongs to the app's own page (its origin, then a path, query, fragment or nothing).
bool is_app_url(std::string_view url);

// What the window does with a navigation of its top frame, or a request for a new window:
// the app's own page loads; a link the user followed within the link-opening scope opens in the
// system's browser instead; everything else is refused.
enum class NavigationVerdict { load, open_outside, refuse };
NavigationVerdict judge_navigation(const AppContext& context, std::string_view url, bool user_gesture);

}  // namespace quorvex
