#include <windows.h>

#include <algorithm>
#include <thread>

#include "os/command_line.h"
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

}  // namespace

std::expected<ProcessOutput, SpawnError> run_process(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args,
                                                     const RunOptions& options) {
  for (const auto& a : args)
    if (a.find('\0') != std::string::npos) return std::unexpected(SpawnError{false, "an argument holds a NUL byte"});
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read, out_write, err_read, err_write;
  if (!CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
      !CreatePipe(err_read.out(), err_write.out(), &inherit, 0))
    return std::unexpected(spawn_error(GetLastError()));
  SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr));
  if (null_in.get() == INVALID_HANDLE_VALUE) return std::unexpected(spawn_error(GetLastError()));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in.get();
  startup.hStdOutput = out_write.get();
  startup.hStdError = err_write.get();

  // The system searches a bare name as it does for any program: the executable's folder, the
  // system folders and the search path, adding ".exe".
  std::wstring command = win32::widen(windows_command_line(program.string(), args));
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info))
    return std::unexpected(spawn_error(GetLastError()));
  Handle process(info.hProcess), thread(info.hThread);
  out_write.reset();
  err_write.reset();
  null_in.reset();

  // Past its time limit the child is ended, which closes its ends of the pipes.
  bool ended = false;
  std::thread watcher;
  if (options.time_limit) {
    watcher = std::thread([&] {
      const auto ms = static_cast<DWORD>(std::min<long long>(options.time_limit->count(), INFINITE - 1));
      if (WaitForSingleObject(process.get(), ms) == WAIT_TIMEOUT) {
        ended = true;
        TerminateProcess(process.get(), 1);
      }
    });
  }
  ProcessOutput result;
  std::thread err_reader([&] { drain(err_read.get(), result.err); });
  drain(out_read.get(), result.out);
  err_reader.join();
  if (watcher.joinable()) watcher.join();
  if (ended) {
    SpawnError e;
    e.timed_out = true;
    e.text = "the program did not end within " + std::to_string(options.time_limit->count()) + " ms and was stopped";
    return std::unexpected(e);
  }

  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return std::unexpected(spawn_error(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return std::unexpected(spawn_error(GetLastError()));
  result.exit_code = static_cast<int>(code);
  return result;
}

}  // namespace quorvex::os
