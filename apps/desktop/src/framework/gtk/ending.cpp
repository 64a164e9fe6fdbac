#include "framework/gtk/ending.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::gtk {
namespace {

using End = std::function<void()>;

void call(gpointer end) { (*static_cast<End*>(end))(); }

// Xlib ends the process after this handler unless the display's exit handler returns.
int keep_running(Display*) { return 0; }

void display_lost(Display* display, void* end) {
  std::fprintf(stderr, "the connection to the display %s was lost\n", DisplayString(display));
  std::fflush(stderr);
  call(end);
}

// The process `pid` as /proc/<pid>/stat tells it: its parent and its name.
struct Stat {
  pid_t parent = 0;
  std::string name;
};

std::optional<Stat> stat_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // "pid (name) state parent ...": the name may hold blanks and parentheses itself.
  const std::size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  Stat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  char state = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &stat.parent) != 2) return std::nullopt;
  return stat;
}

bool is_web_process_of_ours(const std::string& pid) {
  const auto stat = stat_of(pid);
  return stat && stat->parent == ::getpid() && stat->name.starts_with("WebKit");
}

}  // namespace

void end_on_signals(std::function<void()> end) {
  // Shared by the three sources, which stay for the process's life.
  auto* shared = std::make_unique<End>(std::move(end)).release();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    g_unix_signal_add(
        signal,
        [](gpointer data) {
          call(data);
          return gboolean(G_SOURCE_CONTINUE);
        },
        shared);
  }
}

void end_web_processes(std::chrono::milliseconds limit) {
  std::vector<int> ending;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos || !is_web_process_of_ours(pid)) continue;
    // Held by a descriptor, the number cannot pass to another process before it is checked again.
    // Through syscall(): the C library's own declarations of these lack C linkage here.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pid), 0));
    if (process < 0) continue;
    if (is_web_process_of_ours(pid) && ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0) {
      ending.push_back(process);
    } else {
      ::close(process);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (const int process : ending) {
    // Readable once the process has ended.
    for (;;) {
      pollfd ended{process, POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (::poll(&ended, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0))) >= 0 ||
          errno != EINTR)
        break;
    }
    ::close(process);
  }
}

void end_on_lost_display(std::function<void()> end) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  XSetIOErrorHandler(keep_running);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), display_lost,
                         std::make_unique<End>(std::move(end)).release());
}

}  // namespace quorvex::gtk
