/*
 * Routes IPC calls by name. set_open_count, claude_app_installed and open_privacy_settings answer
 * on the calling thread. The four companion commands, storage_key and this_computer run as tasks
 * on the app's runtime. A name first selects a case by its length and is then compared exactly. An
 * unmatched name returns false without answering, leaving the call to the framework.
 */
#include "lib/dispatch.h"

#include "framework/args.h"
#include "lib/computer_commands.h"
#include "lib/storage_key.h"
#include "lib/this_computer.h"
#include "os/os.h"
#include "runtime/runtime.h"

namespace quorvex {
namespace {

using Task = asio::awaitable<void> (*)(App&, Invoke);

// A task that fails answers its call with the runtime's description of the failure.
void spawn_task(App& app, Invoke& call, Task task) {
  // The responder is copied before call moves into the task, so the failure handler can still
  // answer. app is captured by reference and must outlive the task.
  auto responder = call.responder;
  app.runtime().spawn([&app, call = std::move(call), task]() mutable { return task(app, std::move(call)); },
                      [responder](const std::string& failure) { responder->reject(failure); });
}

}  // namespace

std::string tooltip_for_count(std::uint32_t count) {
  // 0 gives the bare name, 1 the singular, and any other count the plural; for example, 42 gives
  // "Quorvex: 42 open alerts".
  if (count == 0) return "Quorvex";
  if (count == 1) return "Quorvex: 1 open alert";
  return "Quorvex: " + std::to_string(count) + " open alerts";
}

void set_open_count(App& app, Invoke& call) {
  const auto count = arg_u32(call, "count");
  if (!count) {
    call.responder->reject(count.error());
    return;
  }
  // With no "main" tray, or a failing set_tooltip, the call still resolves null.
  if (auto tray = app.tray_by_id("main")) (void)tray->set_tooltip(tooltip_for_count(*count));
  call.responder->resolve(nullptr);
}

void claude_app_installed(App&, Invoke& call) {
  const auto result = run_reg({"query", "HKCR\\claude\\shell\\open\\command"});
  // True only when reg ran and exited with 0. A missing reg or a non-zero exit gives false, never
  // a rejection.
  call.responder->resolve(result.has_value() && result->exit_code == 0);
}

void open_privacy_settings(App&, Invoke& call) {
  const auto pane = arg_string(call, "pane");
  // Always rejects: "only on macOS" for a readable pane, otherwise the argument error.
  call.responder->reject(pane ? std::string("only on macOS") : pane.error());
}

bool dispatch_command(App& app, Invoke& call) {
  const std::string& name = call.name;
  // The length picks the candidates before any comparison.
  switch (name.size()) {
    case 11:
      if (name == "open_in_app") return spawn_task(app, call, open_in_app), true;
      if (name == "storage_key") return spawn_task(app, call, storage_key), true;
      return false;
    case 13:
      if (name == "this_computer") return spawn_task(app, call, this_computer), true;
      return false;
    case 14:
      if (name == "set_open_count") return set_open_count(app, call), true;
      if (name == "remote_prompts") return spawn_task(app, call, remote_prompts), true;
      return false;
    case 15:
      if (name == "computer_access") return spawn_task(app, call, computer_access), true;
      return false;
    case 16:
      if (name == "set_run_as_admin") return spawn_task(app, call, set_run_as_admin), true;
      return false;
    case 20:
      if (name == "claude_app_installed") return claude_app_installed(app, call), true;
      return false;
    case 21:
      if (name == "open_privacy_settings") return open_privacy_settings(app, call), true;
      return false;
    default:
      return false;
  }
}

}  // namespace quorvex
