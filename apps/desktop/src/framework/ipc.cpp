/*
 * Applies the IPC rules to a call from the page: serve_ipc checks the origin and the window label
 * against the grants, runs granted framework-group commands here, and passes every other name to
 * the app's dispatcher. Framework commands answer through call.responder, most at once,
 * dialog.message later from the dialog pool. The file also decides whether a URL is the app's own
 * page and what a navigation does.
 */
#include "framework/ipc.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "build_settings.h"
#include "context/app_context.h"
#include "framework/args.h"
#include "runtime/runtime.h"

namespace quorvex {
namespace {

// The framework's command groups: those the grants name, and those they never grant.
constexpr std::array<std::string_view, 13> framework_groups = {"app",       "event",  "image",   "menu",   "path",
                                                               "resources", "tray",   "webview", "window", "autostart",
                                                               "dialog",    "opener", "updater"};

// An exact, case-sensitive match against the 13 names.
bool is_framework_group(std::string_view group) {
  return std::find(framework_groups.begin(), framework_groups.end(), group) != framework_groups.end();
}

// A missing kind means "info"; "error" gives the same true as "warning", since the dialog keeps
// only that one flag. A kind that is not a text fails with the error from arg_optional_string.
Result<bool> message_kind_is_warning(const Invoke& call) {
  auto kind = arg_optional_string(call, "kind");
  if (!kind) return std::unexpected(kind.error());
  const std::string k = kind->value_or("info");
  if (k == "info") return false;
  if (k == "warning" || k == "error") return true;
  return std::unexpected("invalid args `kind` for command `" + call.name + "`: invalid value: string \"" + k +
                         "\", expected one of `info`, `warning`, `error`");
}

// "dialog.message": {title, message, kind?, ok_label?, cancel_label?}; answers the chosen label.
// The dialog blocks, so it waits on the runtime's dialog pool (a fixed number of threads).
void dialog_message(App& app, Invoke& call) {
  MessageDialog dialog;
  auto title = arg_optional_string(call, "title");
  auto message = arg_string(call, "message");
  auto warning = message_kind_is_warning(call);
  auto ok = arg_optional_string(call, "ok_label");
  auto cancel = arg_optional_string(call, "cancel_label");
  // The arguments are checked in this order and the first failure is the only answer; a null entry
  // means that argument was read.
  for (const std::string* error :
       {title ? nullptr : &title.error(), message ? nullptr : &message.error(), warning ? nullptr : &warning.error(),
        ok ? nullptr : &ok.error(), cancel ? nullptr : &cancel.error()}) {
    if (error) return call.responder->reject(*error);
  }
  // Without a title the dialog shows the product name.
  dialog.title = title->value_or(app.context().identity.product_name);
  dialog.message = *message;
  dialog.warning = *warning;
  dialog.ok_label = ok->value_or("Ok");
  dialog.cancel_label = cancel->value_or("");
  // The lambda holds its own dialog and a copy of the responder, so it does not depend on `call`;
  // `app` is taken by reference and must outlive the pool's pending work.
  app.runtime().post_blocking(Pool::dialogs, [&app, dialog = std::move(dialog), responder = call.responder] {
    responder->resolve(app.dialogs().message(dialog));
  });
}

void open_url(App& app, Invoke& call) {
  auto url = arg_string(call, "url");
  if (!url) return call.responder->reject(url.error());
  // The scope is checked before the opener runs, and the refusal names the URL.
  if (!app.context().open_url_scope.allows(*url)) return call.responder->reject("Not allowed to open url " + *url);
  if (auto opened = app.opener().open_url(*url); !opened) return call.responder->reject(opened.error());
  call.responder->resolve(nullptr);
}

// A bool result resolves with its value, a Status with null; either failure rejects with its text.
void answer(Invoke& call, const Result<bool>& r) {
  r ? call.responder->resolve(*r) : call.responder->reject(r.error());
}
void answer(Invoke& call, const Status& s) { s ? call.responder->resolve(nullptr) : call.responder->reject(s.error()); }

// A granted framework command; those the host never uses are refused plainly.
void run_framework_command(App& app, Invoke& call) {
  const std::string& name = call.name;
  if (name == "dialog.message") return dialog_message(app, call);
  if (name == "opener.open_url") return open_url(app, call);
  if (name == "autostart.is_enabled") return answer(call, app.autostart().is_enabled());
  if (name == "autostart.enable") return answer(call, app.autostart().enable());
  if (name == "autostart.disable") return answer(call, app.autostart().disable());
  // Reached by a granted name of a framework group other than these five.
  call.responder->reject("Command " + name + " is not available on this system");
}

}  // namespace

bool is_app_url(std::string_view url) {
  const std::string_view origin = build_settings::app_origin;
  if (!url.starts_with(origin)) return false;
  return url.size() == origin.size() || std::string_view("/?#").find(url[origin.size()]) != std::string_view::npos;
}

NavigationVerdict judge_navigation(const AppContext& context, std::string_view url, bool user_gesture) {
  // The app's own page loads even without a user gesture; an outside URL needs both a gesture and
  // the scope.
  if (is_app_url(url)) return NavigationVerdict::load;
  if (user_gesture && context.open_url_scope.allows(url)) return NavigationVerdict::open_outside;
  return NavigationVerdict::refuse;
}

void serve_ipc(App& app, const CommandDispatcher& dispatcher, Invoke call, std::string_view origin) {
  const AppContext& context = app.context();
  // The origin must equal the app's exactly.
  if (origin != build_settings::app_origin)
    return call.responder->reject("Command " + call.name + " not allowed from origin " + std::string(origin));
  // Each grant window pattern is glob-matched against the label; with no patterns every call is
  // rejected here.
  const bool known_window = std::any_of(context.capability.windows.begin(), context.capability.windows.end(),
                                        [&](const std::string& p) { return glob_match(p, call.window_label); });
  if (!known_window)
    return call.responder->reject("Command " + call.name + " not allowed on window " + call.window_label);

  // The name splits at its first dot, so "window.set.title" is group "window", command
  // "set.title"; a name without a dot, or whose first part is no framework group, goes to the
  // dispatcher.
  const auto dot = call.name.find('.');
  if (dot != std::string::npos && is_framework_group(std::string_view(call.name).substr(0, dot))) {
    const std::string_view group = std::string_view(call.name).substr(0, dot);
    const std::string_view command = std::string_view(call.name).substr(dot + 1);
    // The grant is checked for this window, group and command together.
    if (!context.capability.allows(call.window_label, group, command))
      return call.responder->reject("Command " + call.name + " not allowed on window " + call.window_label);
    return run_framework_command(app, call);
  }

  const std::string name = call.name;  // a dispatcher that takes the call moves it away
  // The responder is held here so the rejection below still works after the dispatcher has moved
  // the call.
  const auto responder = call.responder;
  // An empty dispatcher counts as not handling the call; one that returns true takes over
  // answering it.
  const bool handled = dispatcher && dispatcher(app, call);
  if (!handled) responder->reject(std::string("Command ").append(name).append(" not found"));
}

}  // namespace quorvex
