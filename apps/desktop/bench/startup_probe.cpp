// Measures one start of a windowed program on the current X display:
//   quorvex_startup_probe <idle seconds> <program> [argument...]
// starts the program in a process group of its own and prints
//   first_render_ms <time from the start until the screen first shows a drawn page>
//   rss_kib <resident memory of the program and all its descendants after the idle time, summed>
//   pss_kib <the same as proportional set size: shared pages counted once>
// then stops the group. "Drawn" means the screen holds at least 16 distinct colours (text and
// anti-aliasing), where an empty window or screen holds one or two.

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

Memory tree_memory(pid_t root) {
  const auto parent = parents();
  Memory total;
  for (const auto& [pid, _] : parent) {
    for (pid_t p = pid; p > 1; p = parent.contains(p) ? parent.at(p) : 0) {
      if (p == root) {
        total.rss += kib_of(pid, "status", "VmRSS:");
        total.pss += kib_of(pid, "smaps_rollup", "Pss:");
        break;
      }
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorvex_startup_probe <idle seconds> <program> [argument...]\n");
    return 2;
  }
  const int idle = std::atoi(argv[1]);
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
    execvp(argv[2], argv + 2);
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
  }
  kill(-child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  return code;
}
