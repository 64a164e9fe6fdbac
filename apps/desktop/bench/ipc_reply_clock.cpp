// Preloaded into the program and into the bare window by the IPC benchmark: notes the time of
// every IPC answer the process hands to the web engine, in a file that the benchmark reads
// (QUORVEX_BENCH_REPLY_LOG: a count, then one monotonic time in nanoseconds per answer). The
// page's own clock counts whole milliseconds only; for calls made one after another, the time
// between two answers is one whole round trip as the page sees it.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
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

extern "C" void webkit_script_message_reply_return_value(void* reply, void* value) {
  using Real = void (*)(void*, void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value"));
  note_answer();
  real(reply, value);
}
