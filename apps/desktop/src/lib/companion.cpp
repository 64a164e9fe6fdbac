#include "lib/companion.h"

#include <atomic>

#include "base/text.h"
#include "os/os.h"
#include "runtime/runtime.h"

namespace quorvex {
namespace {

std::atomic<std::chrono::milliseconds::rep> time_limit_ms{companion_time_limit.count()};

}  // namespace

std::chrono::milliseconds current_companion_time_limit() { return std::chrono::milliseconds(time_limit_ms.load()); }
void set_companion_time_limit(std::chrono::milliseconds limit) { time_limit_ms = limit.count(); }

std::filesystem::path find_companion_exe() {
  if (auto base = os::local_app_data()) {
    const auto path = *base / "quorvex" / os::program_file_name("quorvex");
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;  // follows links; any kind of entry counts
  }
  return "quorvex";
}

std::string output_text(std::string_view bytes) { return std::string(trim_white_space(utf8_lossy(bytes))); }

CompanionAnswer run_companion_process(std::vector<std::string> args, std::chrono::milliseconds time_limit) {
  // Only the search path: the program's own folder holds this program, never the companion.
  const auto result =
      os::run_process(find_companion_exe(), args, {.beside_executable = false, .time_limit = time_limit});
  if (!result) {
    if (result.error().not_found) return std::unexpected(std::string(not_installed_text));
    if (result.error().timed_out) return std::unexpected(std::string(timed_out_text));
    return std::unexpected(result.error().text);
  }
  if (result->exit_code == 0) return output_text(result->out);
  std::string message = output_text(result->err);
  if (message.starts_with(companion_prefix)) message.erase(0, companion_prefix.size());
  return std::unexpected(message);
}

namespace {

asio::awaitable<CompanionAnswer> flatten(asio::awaitable<TaskResult<CompanionAnswer>> blocking) {
  auto done = co_await std::move(blocking);
  if (!done) co_return std::unexpected(done.error());
  co_return std::move(*done);
}

}  // namespace

// Deliberately not a coroutine: g++ 12 destroys a coroutine parameter twice when a lambda in the
// coroutine takes it over, so the list moves into the job here, outside any coroutine frame.
asio::awaitable<CompanionAnswer> run_companion_cli(Runtime& runtime, std::vector<std::string> args) {
  return flatten(runtime.spawn_blocking([list = std::move(args), limit = current_companion_time_limit()]() mutable {
    return run_companion_process(std::move(list), limit);
  }));
}

}  // namespace quorvex
