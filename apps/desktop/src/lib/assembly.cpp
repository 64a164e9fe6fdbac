/*
 * Assembles the app's builder with its plugins and handlers, and creates the application context
 * on a thread of its own with an 8 MiB stack. The caller waits on that thread and gets the context
 * back. If the thread cannot be started, or building the context throws, the process ends with
 * exit code 101 after writing the reason to stderr.
 */
#include "lib/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "lib/dispatch.h"
#include "lib/shell.h"

namespace quorvex {
namespace {

// Stack size requested for the thread that builds the context, in place of the default thread
// stack.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct ContextJob {
  const AssetMap* assets;
  std::optional<AppContext> context;
  std::string failure;
};

// Catches every exception so none leaves the thread's start routine. The caller reads `failure`
// only after the join.
void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = app_context(*job->assets);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

void fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);  // other threads may be running; no static destructors under them
}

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
  // The job lives on this function's stack, and the thread may use it because `pthread_join` waits
  // for the thread before the job goes out of scope.
  ContextJob job{&assets, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, context_stack_size);
  pthread_t thread{};
  // The thread is created only when setting the stack size worked. `rc` carries whichever call
  // failed into the fatal message.
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  // An empty context means `build_context` caught an exception. Its text is printed before the
  // fatal line.
  if (!job.context) {
    std::fprintf(stderr, "%s\n", job.failure.c_str());
    fatal("the generated application context panicked during creation");
  }
  return std::move(*job.context);
}

}  // namespace quorvex
