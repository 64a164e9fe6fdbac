/*
 * Starts the desktop program: run assembles the builder, builds the application context on a
 * thread of its own, checks the updater settings, then builds and runs the application and ends
 * the process with the event loop's code. The context must exist before build, which takes it by
 * move.
 */
#include "lib/run.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "base/fatal.h"
#include "lib/dispatch.h"
#include "os/os.h"
#include "shell/shell.h"
#include "update/updater.h"

namespace quorvex {
namespace {

// 8 * 1024 * 1024 = 8,388,608 bytes, the size named in the thread failure message.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

}  // namespace

Builder assemble_builder() {
  Builder builder;
  builder.plugin(plugins::single_instance(on_second_instance))
      .plugin(plugins::opener())
      .plugin(plugins::dialog())
      .plugin(plugins::autostart({}))
      .plugin(plugins::updater())
      .invoke_handler(dispatch_command)
      .setup(setup_app)
      .on_window_event(handle_window_event);
  return builder;
}

AppContext create_context(const AssetMap& assets) {
  std::optional<AppContext> context;
  std::string failure;
  // The by-reference captures hold only because run_on_thread has returned once the thread ends;
  // exceptions become text here instead of escaping the thread.
  const Status started = os::run_on_thread(context_stack_size, [&] {
    try {
      context = app_context(assets);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
  });
  if (!started) fatal("unable to create thread with 8MiB stack: " + started.error());
  // The context stays empty only when app_context threw; its text is printed before fatal ends the
  // process.
  if (!context) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    fatal("the generated application context panicked during creation");
  }
  return std::move(*context);
}

void run() {
  Builder builder = assemble_builder();
  const AssetMap assets = asset_map();
  AppContext context = create_context(assets);
  // The framework's updater refuses these settings when it reads them: building fails.
  if (auto checked = check_updater_settings(context.updater); !checked)
    fatal("error while building Quorvex: " + checked.error());
  auto application = builder.build(std::move(context));
  if (!application) fatal("error while building Quorvex: " + application.error());
  const Result<int> code = (*application)->run();
  if (!code) fatal("Failed to setup app: " + code.error());
  // Ends here without running static destructors: the runtime's and the update thread's threads
  // are still alive and would race them.
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit flushes no stdio buffers, hence the two flushes just before; the event loop's code
  // becomes the exit status.
  std::_Exit(*code);
}

void app_main() { run(); }

}  // namespace quorvex
