#include <windows.h>

#include <algorithm>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "os/drain_thread.h"
#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

using win32::Handle;

SpawnError spawn_error(DWORD code) {
  return {code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND, win32::error_text(code)};
}

// Reads and drops what programs a finished child left running still write to its outputs, until
// they close them: a closed read end fails their writes, and many a program ends at that. One
// thread serves every run through a completion port, and only while something is left to read; at
// exit it stops at once, so that a program that never ends does not hold the exit.
class OutputDrain : public DrainThread<OutputDrain, Handle> {
 public:
  static OutputDrain& instance() {
    static OutputDrain drain;
    return drain;
  }

  // Takes over a pipe's read end, no read under way on it; closes it when there is no port to read
  // it through.
  void adopt(Handle end) {
    if (port_.get()) DrainThread::adopt(std::move(end));
  }

  ~OutputDrain() { stop(); }

 private:
  friend DrainThread;

  // One pipe being read; its read is under way while it is in the thread's list.
  struct Reader {
    Handle pipe;
    OVERLAPPED overlapped{};
    char buffer[16384];

    // Starts the next read; false once every writer has let go. A read that ends at once still
    // reports to the port.
    bool read_on() {
      overlapped = {};
      return ReadFile(pipe.get(), buffer, sizeof buffer, nullptr, &overlapped) || GetLastError() == ERROR_IO_PENDING;
    }
  };

  OutputDrain() : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)) {}

  void wake() {
    if (port_.get()) PostQueuedCompletionStatus(port_.get(), 0, 0, nullptr);
  }

  void run() {
    std::vector<std::unique_ptr<Reader>> readers;
    while (true) {
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) break;
        for (Handle& end : handed_) {
          auto reader = std::make_unique<Reader>();
          reader->pipe = std::move(end);
          if (CreateIoCompletionPort(reader->pipe.get(), port_.get(), 0, 0) && reader->read_on())
            readers.push_back(std::move(reader));
        }
        handed_.clear();
        if (readers.empty()) {
          running_ = false;
          return;
        }
      }
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* done = nullptr;
      const bool read = GetQueuedCompletionStatus(port_.get(), &bytes, &key, &done, INFINITE);
      if (!done) continue;  // a wake-up
      const auto it =
          std::find_if(readers.begin(), readers.end(), [&](const auto& r) { return &r->overlapped == done; });
      if (it != readers.end() && !(read && (*it)->read_on())) readers.erase(it);
    }
    // Each read under way is ended and its report awaited, so that none lands in freed memory; one
    // that does not report within a second is left as it is.
    for (const auto& reader : readers) CancelIoEx(reader->pipe.get(), &reader->overlapped);
    for (std::size_t pending = readers.size(); pending > 0; --pending) {
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* done = nullptr;
      if (!GetQueuedCompletionStatus(port_.get(), &bytes, &key, &done, 1000) && !done) {
        for (auto& reader : readers) static_cast<void>(reader.release());
        break;
      }
      if (!done) ++pending;  // a wake-up
    }
    const std::lock_guard lock(mutex_);
    running_ = false;
  }

  Handle port_;
};

// One output of the child: the read end of a pipe of its own, read with overlapped calls, so that
// the run waits for the child and its outputs together and stops reading whenever it chooses.
class OutputPipe {
 public:
  // The pipe, with the end the child writes to in `child_end`; the system's error code when none
  // can be made. A named pipe, as only those take overlapped reads; its name is random and it takes
  // one client, which is this call's own `child_end`.
  static std::expected<std::unique_ptr<OutputPipe>, DWORD> open(Handle& child_end) {
    static constexpr char digits[] = "0123456789abcdef";
    std::wstring name = L"\\\\.\\pipe\\quorvex-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (const unsigned char c : random_bytes(8)) {
      name += static_cast<wchar_t>(digits[c >> 4]);
      name += static_cast<wchar_t>(digits[c & 15]);
    }
    Handle read_end(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr));
    if (read_end.get() == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
    Handle write_end(
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (write_end.get() == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.get()) return std::unexpected(GetLastError());
    child_end = std::move(write_end);
    return std::unique_ptr<OutputPipe>(new OutputPipe(std::move(read_end), std::move(event)));
  }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;
  // Programs the child started may still hold the pipe: it goes on being read, its bytes dropped.
  ~OutputPipe() {
    cancel();
    if (open_) OutputDrain::instance().adopt(std::move(pipe_));
  }

  HANDLE event() const { return event_.get(); }
  bool reading() const { return pending_; }  // a read is under way; event() fires when it ends

  // Starts the next read, unless one is under way or every writer has let go of the pipe.
  void read_on() {
    if (!open_ || pending_) return;
    if (ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) || GetLastError() == ERROR_IO_PENDING)
      pending_ = true;
    else open_ = false;
  }

  // The read under way has ended: takes its bytes and reads on.
  void read_ended() {
    DWORD n = 0;
    pending_ = false;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &n, FALSE)) {
      text.append(buffer_, n);
      read_on();
    } else if (GetLastError() == ERROR_IO_INCOMPLETE) {
      pending_ = true;
    } else {
      open_ = false;  // ERROR_BROKEN_PIPE: every writer has let go
    }
  }

  // Stops reading: takes what the read under way had got, then what the pipe holds at this moment,
  // and no more. Programs the child started may hold the pipe, and write to it, as long as they run.
  void stop() {
    cancel();
    DWORD available = 0;
    if (!open_ || !PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr)) available = 0;
    while (available > 0) {
      DWORD n = 0;
      if (!ReadFile(pipe_.get(), buffer_, std::min<DWORD>(available, sizeof buffer_), nullptr, &overlapped_) &&
          GetLastError() != ERROR_IO_PENDING)
        break;
      if (!GetOverlappedResult(pipe_.get(), &overlapped_, &n, TRUE) || n == 0) break;
      text.append(buffer_, n);
      available -= std::min(available, n);
    }
    // Where the system lets go of the child's ends only after its exit is seen (wine does), the pipe
    // still looks held here; the drain then finds it closed at its first read.
    if (open_ && !PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, nullptr, nullptr) &&
        GetLastError() == ERROR_BROKEN_PIPE)
      open_ = false;
  }

  std::string text;

 private:
  OutputPipe(Handle pipe, Handle event) : pipe_(std::move(pipe)), event_(std::move(event)) {
    overlapped_.hEvent = event_.get();
  }

  // Ends the read under way, keeping the bytes it had already got.
  void cancel() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD n = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &n, TRUE)) text.append(buffer_, n);
    pending_ = false;
  }

  Handle pipe_, event_;
  OVERLAPPED overlapped_{};
  char buffer_[16384];
  bool pending_ = false, open_ = true;
};

bool is_file(const std::filesystem::path& p) {
  const DWORD attributes = GetFileAttributesW(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A program named without a folder is looked up on the search path alone. The system's own search
// would try the current folder and the executable's folder first, where a planted file would run
// in place of the real one; relative search-path entries would mean the current folder as well.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& program) {
  if (program.has_root_name() || program.has_root_directory() || program.has_parent_path()) return program;
  std::filesystem::path name = program;
  if (!name.has_extension()) name += L".exe";
  const std::wstring path = win32::widen(env("PATH").value_or(""));
  std::wstring_view rest = path;
  while (!rest.empty()) {
    const auto semicolon = rest.find(L';');
    std::wstring_view entry = rest.substr(0, semicolon);
    rest.remove_prefix(semicolon == std::wstring_view::npos ? rest.size() : semicolon + 1);
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    if (!win32::is_absolute_path(entry)) continue;
    if (auto candidate = std::filesystem::path(entry) / name; is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// The child inherits these handles and no others, even while other children are being started.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      reset();
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  ~InheritList() { reset(); }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  void reset() {
    if (list_) DeleteProcThreadAttributeList(list_);
    list_ = nullptr;
  }
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::expected<ProcessOutput, SpawnError> run_process(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args, const RunOptions& options) {
  for (const auto& a : args)
    if (a.find('\0') != std::string::npos) return std::unexpected(SpawnError{false, "an argument holds a NUL byte"});
  const auto resolved = resolve(program);
  if (!resolved) return std::unexpected(spawn_error(ERROR_FILE_NOT_FOUND));

  // Created not inheritable; only the child's own ends are marked so, and only for its start.
  Handle out_write, err_write;
  auto out = OutputPipe::open(out_write);
  if (!out) return std::unexpected(spawn_error(out.error()));
  auto err = OutputPipe::open(err_write);
  if (!err) return std::unexpected(spawn_error(err.error()));
  Handle null_in(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (null_in.get() == INVALID_HANDLE_VALUE) return std::unexpected(spawn_error(GetLastError()));
  for (HANDLE h : {null_in.get(), out_write.get(), err_write.get()})
    if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
      return std::unexpected(spawn_error(GetLastError()));
  InheritList inherit({null_in.get(), out_write.get(), err_write.get()});
  if (!inherit.get()) return std::unexpected(spawn_error(GetLastError()));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = inherit.get();

  // The program's name goes in as the system holds it (it may come from LOCALAPPDATA, valid Unicode
  // or not); a path holds no quotation marks, so quoting it is enough.
  std::wstring command = L"\"" + resolved->native() + L"\"";
  for (const auto& a : args) command += L" " + win32::widen(quote_windows_arg(a));
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(resolved->c_str(), command.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr, nullptr,
                      &startup.StartupInfo, &info))
    return std::unexpected(spawn_error(GetLastError()));
  Handle process(info.hProcess), thread(info.hThread);
  // A run with a time limit goes into a job of its own before it starts, so that what it starts joins
  // the job and ends with it when the limit passes. Nothing is ended when the job's handle closes: a
  // program that ends in time may leave others running on purpose. Without a job (the system refused
  // one), only the child itself is ended.
  Handle job;
  if (options.time_limit) {
    job = Handle(CreateJobObjectW(nullptr, nullptr));
    if (job.get() && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD code = GetLastError();
    TerminateProcess(process.get(), 1);
    return std::unexpected(spawn_error(code));
  }
  out_write.reset();
  err_write.reset();
  null_in.reset();

  // Waits for the child, reading its outputs meanwhile. Once it has ended, what they hold is its
  // answer: nothing it started is waited for or ended, as it may leave a program running on purpose.
  const ULONGLONG started = GetTickCount64();
  OutputPipe* pipes[] = {out->get(), err->get()};
  for (OutputPipe* pipe : pipes) pipe->read_on();
  while (true) {
    HANDLE waits[3] = {process.get()};
    OutputPipe* reader[3] = {};
    DWORD count = 1;
    for (OutputPipe* pipe : pipes) {
      if (!pipe->reading()) continue;
      reader[count] = pipe;
      waits[count++] = pipe->event();
    }
    // Checked on every turn, so that a child that writes without end still meets its limit.
    DWORD wait_ms = INFINITE;
    if (options.time_limit) {
      const auto limit = static_cast<ULONGLONG>(std::max<long long>(options.time_limit->count(), 0));
      const ULONGLONG spent = GetTickCount64() - started;
      wait_ms = static_cast<DWORD>(std::min<ULONGLONG>(spent < limit ? limit - spent : 0, INFINITE - 1));
    }
    const DWORD woken = wait_ms == 0 ? WAIT_TIMEOUT : WaitForMultipleObjects(count, waits, FALSE, wait_ms);
    if (woken == WAIT_OBJECT_0) break;
    if (woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
      reader[woken - WAIT_OBJECT_0]->read_ended();
      continue;
    }
    if (woken == WAIT_TIMEOUT) {
      if (!job.get() || !TerminateJobObject(job.get(), 1)) TerminateProcess(process.get(), 1);
      return std::unexpected(time_limit_passed(*options.time_limit));
    }
    return std::unexpected(spawn_error(GetLastError()));
  }
  ProcessOutput result;
  for (OutputPipe* pipe : pipes) pipe->stop();
  result.out = std::move(pipes[0]->text);
  result.err = std::move(pipes[1]->text);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return std::unexpected(spawn_error(GetLastError()));
  result.exit_code = static_cast<int>(code);
  return result;
}

}  // namespace quorvex::os
