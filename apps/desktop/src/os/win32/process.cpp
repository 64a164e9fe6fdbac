#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

using win32::Handle;

SpawnError spawn_error(DWORD code) {
  return {code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND, win32::error_text(code)};
}

void drain(HANDLE pipe, std::string& sink) {
  char buffer[16384];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

// Reads one pipe to its end on a thread of its own. Once a child is ended for its time limit, a
// program it started may still hold the pipe open: the run then stops waiting for the reader, which
// finishes (and closes its pipe) on its own whenever that program lets go.
class PipeReader {
 public:
  explicit PipeReader(Handle pipe) : state_(std::make_shared<State>()) {
    state_->pipe = std::move(pipe);
    worker_ = std::thread([state = state_] {
      drain(state->pipe.get(), state->text);
      state->pipe.reset();
    });
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() {
    if (worker_.joinable()) worker_.join();
  }

  std::string take() {
    worker_.join();
    return std::move(state_->text);
  }
  void abandon() { worker_.detach(); }

 private:
  struct State {
    Handle pipe;
    std::string text;
  };
  std::shared_ptr<State> state_;
  std::thread worker_;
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
  Handle out_read, out_write, err_read, err_write;
  if (!CreatePipe(out_read.out(), out_write.out(), nullptr, 0) ||
      !CreatePipe(err_read.out(), err_write.out(), nullptr, 0))
    return std::unexpected(spawn_error(GetLastError()));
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

  std::wstring command = win32::widen(windows_command_line(win32::narrow(resolved->native()), args));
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

  PipeReader out(std::move(out_read)), err(std::move(err_read));
  if (options.time_limit) {
    const auto ms = static_cast<DWORD>(std::min<long long>(options.time_limit->count(), INFINITE - 1));
    if (WaitForSingleObject(process.get(), ms) == WAIT_TIMEOUT) {
      if (!job.get() || !TerminateJobObject(job.get(), 1)) TerminateProcess(process.get(), 1);
      out.abandon();
      err.abandon();
      return std::unexpected(time_limit_passed(*options.time_limit));
    }
  }
  ProcessOutput result;
  result.out = out.take();
  result.err = err.take();
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0)
    return std::unexpected(spawn_error(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return std::unexpected(spawn_error(GetLastError()));
  result.exit_code = static_cast<int>(code);
  return result;
}

}  // namespace quorvex::os
