#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "os/drain_thread.h"
#include "os/os.h"

extern char** environ;

namespace quorvex::os {
namespace {

using Clock = std::chrono::steady_clock;

SpawnError spawn_error(int code) {
  return {code == ENOENT || code == ENOTDIR,
          std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  ~Fd() { reset(); }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool is_executable_file(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The search path's folders: unset means the system's default path, and empty or relative
// elements (which would name the current folder) are skipped.
std::vector<std::filesystem::path> search_folders() {
  std::string path;
  if (const char* value = std::getenv("PATH")) {
    path = value;
  } else {
    path.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!path.empty()) ::confstr(_CS_PATH, path.data(), path.size());
    path = path.c_str();
  }
  std::vector<std::filesystem::path> folders;
  std::string_view rest = path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (dir.starts_with('/')) folders.emplace_back(dir);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

// Anything with a slash is used as it is; a bare name is looked up beside the executable when
// asked, then on the search path.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& program, bool beside_executable) {
  if (program.native().find('/') != std::string::npos) return program;
  if (program.empty()) return std::nullopt;
  if (beside_executable) {
    if (auto exe = executable_path()) {
      auto candidate = exe->parent_path() / program;
      if (is_executable_file(candidate)) return candidate;
    }
  }
  for (const auto& dir : search_folders()) {
    auto candidate = dir / program;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// Reads and drops what programs a finished child left running still write to its outputs, until
// they close them: a closed read end would end such a program at its next write (SIGPIPE). One
// thread serves every run, and only while something is left to read; at exit it stops at once,
// closing what is still open, so that a program that never ends does not hold the exit.
class OutputDrain : public DrainThread<OutputDrain, Fd> {
 public:
  static OutputDrain& instance() {
    static OutputDrain drain;
    return drain;
  }

  void adopt(Fd end) {
    if (end.get() >= 0) DrainThread::adopt(std::move(end));
  }

  ~OutputDrain() { stop(); }

 private:
  friend DrainThread;

  OutputDrain() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void wake() {
    if (wake_.get() < 0) return;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    const std::uint64_t one = 1;
    const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    (void)written;
  }

  void run() {
    std::vector<Fd> ends;
    std::vector<pollfd> fds;
    char buffer[16384];
    while (true) {
      {
        const std::lock_guard lock(mutex_);
        for (Fd& end : handed_) ends.push_back(std::move(end));
        handed_.clear();
        if (stopping_ || ends.empty()) {
          running_ = false;
          return;
        }
      }
      // Without the wake-up descriptor, new ends and the stop are looked for every 50 ms.
      fds.assign(1, {wake_.get(), POLLIN, 0});
      for (const Fd& end : ends) fds.push_back({end.get(), POLLIN, 0});
      if (::poll(fds.data(), fds.size(), wake_.get() >= 0 ? -1 : 50) < 0) {
        if (errno != EINTR) ends.clear();  // no way to wait on them: closed, as before this drain
        continue;
      }
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        const ssize_t taken = ::read(wake_.get(), &count, sizeof count);
        (void)taken;
      }
      for (std::size_t i = ends.size(); i-- > 0;) {
        if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        const ssize_t n = ::read(ends[i].get(), buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
          ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }

  Fd wake_;
};

// What ended the reading of a child's outputs.
enum class Drained { closed, child_ended, deadline };

// Takes what the pipe holds at this moment and no more: programs the child started may keep its
// write end open, and write to it, for as long as they run.
void take_available(int fd, std::string& sink) {
  int available = 0;
  if (::ioctl(fd, FIONREAD, &available) != 0) return;
  char buffer[16384];
  while (available > 0) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, static_cast<std::size_t>(available)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sink.append(buffer, static_cast<std::size_t>(n));
    available -= static_cast<int>(n);
  }
}

// Whether the child has ended, leaving it to be reaped.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Whether every writer has let go of the pipe and it holds nothing more.
bool at_end(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) && !(p.revents & POLLIN);
}

// Reads both pipes together (so a child that writes much to one never stalls on the other) until
// both close, the child ends or the deadline passes. Once the child has ended, what the pipes hold
// is taken and the rest is not waited for. A pipe seen to close is closed here; the others stay
// open, as programs the child started may still write to them.
Drained drain(pid_t pid, Fd& out, Fd& err, ProcessOutput& result, std::optional<Clock::time_point> deadline) {
  // Readable once the child has ended; on a kernel without it, the child is looked at every 20 ms.
  const Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::array<pollfd, 3> fds{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {ended.get(), POLLIN, 0}}};
  const std::array<Fd*, 2> ends{&out, &err};
  const std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open_fds = 2;
  char buffer[16384];
  while (open_fds > 0) {
    int wait_ms = ended.get() >= 0 ? -1 : 20;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return Drained::deadline;
      const int until_deadline = static_cast<int>(std::min<long long>(left, 1 << 30));
      wait_ms = wait_ms < 0 ? until_deadline : std::min(wait_ms, until_deadline);
    }
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        ends[i]->reset();
        --open_fds;
      }
    }
    if ((fds[2].revents & POLLIN) || (ended.get() < 0 && has_ended(pid))) {
      for (std::size_t i = 0; i < sinks.size(); ++i) {
        if (fds[i].fd < 0) continue;
        take_available(fds[i].fd, *sinks[i]);
        if (at_end(fds[i].fd)) ends[i]->reset();
      }
      return Drained::child_ended;
    }
  }
  return Drained::closed;
}

// Waits for the child; past the deadline it is ended with its group. Answers 0, ETIMEDOUT when it
// was ended, or waitpid's error.
int reap(pid_t pid, int& status, std::optional<Clock::time_point> deadline) {
  while (true) {
    const pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (done == pid) return 0;
    if (done < 0 && errno != EINTR) return errno;
    if (deadline && Clock::now() >= *deadline) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return ETIMEDOUT;
    }
    if (deadline && done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::expected<ProcessOutput, SpawnError> run_process(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args, const RunOptions& options) {
  for (const auto& a : args)
    if (a.find('\0') != std::string::npos) return std::unexpected(SpawnError{false, "an argument holds a NUL byte"});
  const auto resolved = resolve(program, options.beside_executable);
  if (!resolved) return std::unexpected(spawn_error(ENOENT));
  std::optional<Clock::time_point> deadline;
  if (options.time_limit) deadline = Clock::now() + *options.time_limit;

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(spawn_error(errno));
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(spawn_error(errno));
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  // A child with a time limit leads a group of its own, so ending it also ends what it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (deadline) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  std::vector<char*> argv;
  std::string argv0 = resolved->string();
  argv.push_back(argv0.data());
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv0.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  out_write.reset();
  err_write.reset();
  if (rc != 0) return std::unexpected(spawn_error(rc));

  ProcessOutput result;
  // Nothing the child started is ended once the child itself has: it may leave a program running
  // on purpose.
  const Drained drained = drain(pid, out_read, err_read, result, deadline);
  OutputDrain::instance().adopt(std::move(out_read));
  OutputDrain::instance().adopt(std::move(err_read));
  int status = 0;
  if (drained == Drained::deadline) {
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(time_limit_passed(*options.time_limit));
  }
  if (const int failure = reap(pid, status, deadline); failure == ETIMEDOUT) {
    return std::unexpected(time_limit_passed(*options.time_limit));
  } else if (failure != 0) {
    return std::unexpected(spawn_error(failure));
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace quorvex::os
