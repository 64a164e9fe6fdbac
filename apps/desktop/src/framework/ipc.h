#pragma once
// The rules every backend applies to an IPC call from the page, in one place: where a call may come
// from, which framework commands the grants allow, what the framework commands do, and the
// rejection of a name nobody handles. Backends only carry the call here and its answer back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.h"

namespace quorvex {

// Deeper messages are refused before any tree is built: copying, printing and freeing a JSON tree
// recurse once per level.
inline constexpr std::size_t ipc_max_depth = 512;

// One message from the page: the JSON object {"token", "origin", "name", "args", "bytes"} that the
// host script sends. Only `name` is required.
struct IpcMessage {
  std::string name;
  Json args = Json::object();         // the argument value; an empty object for a bytes payload
  bool bytes = false;                 // the call carried raw bytes instead of arguments
  std::optional<std::string> token;   // the window's per-start token, known only to the host script
  std::optional<std::string> origin;  // the origin the sender claims for itself
};

// Decodes one message text; never throws. Anything but an object of the kinds above, or a text
// nested deeper than `max_depth`, is refused with a plain text the page can be answered with.
// Escaped lone surrogates (which strict JSON parsers refuse) become U+FFFD, as the page's own
// text encoder does.
Result<IpcMessage> decode_ipc_message(std::string_view text, std::size_t max_depth = ipc_max_depth);

// The origin a decoded message speaks for: the page's own when it carries the window's token;
// otherwise the one it claims ("null" when it claims none, and never the app's own).
std::string sender_origin(const IpcMessage& message, std::string_view window_token, std::string_view page_origin);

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
