// Preloaded into the program and into the bare window by the IPC benchmark: notes the time of
// every IPC answer the process hands to the web engine, in a file that the benchmark reads
// (QUORVEX_BENCH_REPLY_LOG: a count, then one monotonic time in nanoseconds per answer). The
// page's own clock counts whole milliseconds only; for calls made one after another, the time
// between two answers is one whole round trip as the page sees it.
//
// With QUORVEX_BENCH_FLOOR_HANDLER set, it also gives every content manager that registers a
// message handler a second one, "bare", which answers at once with a fixed text: the floor of a
// page call measured in the same process, page and window state as the program's own calls.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr std::uint64_t capacity = 1 << 23;

struct Log {
  std::atomic<std::uint64_t> count;
  std::uint64_t times[capacity];
};

Log* open_log() {
  const char* path = std::getenv("QUORVEX_BENCH_REPLY_LOG");
  if (!path || !*path) return nullptr;
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, sizeof(Log)) != 0) {
    close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, sizeof(Log), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return map == MAP_FAILED ? nullptr : static_cast<Log*>(map);
}

void note_answer() {
  static Log* log = open_log();
  if (!log) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t at = log->count.load(std::memory_order_relaxed);
  if (at >= capacity) return;
  log->times[at] = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
  log->count.store(at + 1, std::memory_order_release);
}

}  // namespace

extern "C" void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  using Real = void (*)(WebKitScriptMessageReply*, JSCValue*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value"));
  note_answer();
  real(reply, value);
}

namespace {

gboolean answer_at_once(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), R"({"ok":true,"value":null})");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

extern "C" gboolean webkit_user_content_manager_register_script_message_handler_with_reply(
    WebKitUserContentManager* manager, const char* name, const char* world) {
  using Real = gboolean (*)(WebKitUserContentManager*, const char*, const char*);
  static const auto real = reinterpret_cast<Real>(
      dlsym(RTLD_NEXT, "webkit_user_content_manager_register_script_message_handler_with_reply"));
  const gboolean registered = real(manager, name, world);
  if (registered && std::getenv("QUORVEX_BENCH_FLOOR_HANDLER") && std::strcmp(name, "bare") != 0) {
    g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(answer_at_once), nullptr);
    real(manager, "bare", nullptr);
  }
  return registered;
}
