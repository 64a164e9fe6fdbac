// Measures one start of a windowed program on the current X display:
//   quorvex_startup_probe <idle seconds> <hidden seconds> <program> [argument...]
// starts the program in a process group of its own and prints
//   first_render_ms <time from the start until the screen first shows a drawn page>
//   rss_kib <resident memory of the program and all its descendants after the idle time, summed>
//   pss_kib <the same as proportional set size: shared pages counted once>
//   hidden_cpu_ms <CPU time (user + system) of the program's and its descendants' threads over the
//                  hidden seconds, once a close request has hidden its window, 2 s have passed
//                  and the program has run for 40 s>
// then stops the group. "Drawn" means the screen holds at least 16 distinct colours (text and
// anti-aliasing), where an empty window or screen holds one or two. The close request is the
// window manager's (WM_DELETE_WINDOW), which the program and the bare window both answer by hiding.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool drawn(Display* display) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  std::unordered_set<unsigned long> colours;
  for (int y = 0; y < image->height && colours.size() < 16; y += 2)
    for (int x = 0; x < image->width && colours.size() < 16; x += 2) colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return colours.size() >= 16;
}

// Parent of every process, from /proc.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("PPid:", 0) == 0) result[std::stoi(name)] = std::stoi(line.substr(5));
  }
  return result;
}

// Top-level windows of the process `pid` (by _NET_WM_PID) that are on screen.
std::vector<::Window> shown_windows(Display* display, pid_t pid) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<::Window> result;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return result;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left,
                           &data) == Success &&
        data) {
      if (format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
        result.push_back(children[i]);
      XFree(data);
    }
  }
  if (children) XFree(children);
  return result;
}

// Asks each shown window of `pid` to close, as a window manager would, and waits until none is
// shown; false when it has no shown window or one is still shown after 5 s.
bool request_close(Display* display, pid_t pid) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  const std::vector<::Window> windows = shown_windows(display, pid);
  if (windows.empty()) return false;
  for (const ::Window window : windows) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
  }
  XFlush(display);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!shown_windows(display, pid).empty()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A "<key> <n> kB" line of a /proc file.
long kib_of(pid_t pid, const char* file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

struct Memory {
  long rss = 0, pss = 0;
};

// `root` and all its descendants.
std::vector<pid_t> tree(pid_t root) {
  const auto parent = parents();
  std::vector<pid_t> result;
  for (const auto& [pid, _] : parent) {
    for (pid_t p = pid; p > 1; p = parent.contains(p) ? parent.at(p) : 0) {
      if (p == root) {
        result.push_back(pid);
        break;
      }
    }
  }
  return result;
}

Memory tree_memory(pid_t root) {
  Memory total;
  for (const pid_t pid : tree(root)) {
    total.rss += kib_of(pid, "status", "VmRSS:");
    total.pss += kib_of(pid, "smaps_rollup", "Pss:");
  }
  return total;
}

// Time on a CPU (user and system) of each thread of the tree, in ns. utime and stime in
// /proc/<pid>/stat come from the same count but in 10 ms steps, as large as a whole idle period's
// use; a thread that ends meanwhile loses its last share, which is small for an idle program.
std::map<pid_t, long long> tree_cpu(pid_t root) {
  std::map<pid_t, long long> result;
  for (const pid_t pid : tree(root)) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream in(task.path() / "schedstat");
      long long ns = 0;
      if (in >> ns) result[std::stoi(task.path().filename())] = ns;
    }
  }
  return result;
}

// CPU time the tree used over `seconds`, in ms; a thread that starts meanwhile counts whole.
double tree_cpu_ms(pid_t root, int seconds) {
  const auto before = tree_cpu(root);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  long long ns = 0;
  for (const auto& [tid, now] : tree_cpu(root)) ns += now - (before.contains(tid) ? before.at(tid) : 0);
  return static_cast<double>(ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quorvex_startup_probe <idle seconds> <hidden seconds> <program> [argument...]\n");
    return 2;
  }
  const int idle = std::atoi(argv[1]);
  const int hidden = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "quorvex_startup_probe: cannot open the display\n");
    return 1;
  }
  if (drawn(display)) {
    std::fprintf(stderr, "quorvex_startup_probe: the screen is not empty before the start\n");
    return 1;
  }

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[3], argv + 3);
    std::perror("exec");
    _exit(127);
  }
  setpgid(child, child);

  int code = 0;
  const auto deadline = start + std::chrono::seconds(60);
  while (!drawn(display)) {
    if (Clock::now() > deadline || waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "quorvex_startup_probe: %s\n",
                   Clock::now() > deadline ? "nothing was drawn within 60 s" : "the program ended");
      code = 1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (code == 0) {
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("first_render_ms %.0f\n", ms);
    std::this_thread::sleep_for(std::chrono::seconds(idle));
    const Memory memory = tree_memory(child);
    std::printf("rss_kib %ld\npss_kib %ld\n", memory.rss, memory.pss);
    std::fflush(stdout);
    if (!request_close(display, child)) {
      std::fprintf(stderr, "quorvex_startup_probe: no window was hidden by a close request within 5 s\n");
      code = 1;
    } else if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "quorvex_startup_probe: the program ended on a close request\n");
      code = 1;
    } else {
      // The hiding itself (visibility events, the page's reaction) is not idle time, and neither is
      // one-off work a program schedules after its start (the program's first update check comes
      // 30 s after it): the hidden time starts 2 s after hiding, and not before the 40th second.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      std::this_thread::sleep_until(start + std::chrono::seconds(40));
      std::printf("hidden_cpu_ms %.0f\n", tree_cpu_ms(child, hidden));
    }
  }
  kill(-child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  return code;
}
