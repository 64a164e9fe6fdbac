#include <windows.h>
#include <shellapi.h>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {

std::optional<std::string> env(const std::string& name) {
  const std::wstring wname = win32::widen(name);
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return win32::narrow(value);
}

// A relative value would name a folder under whatever the current folder happens to be.
std::optional<std::filesystem::path> local_app_data() {
  auto v = env("LOCALAPPDATA");
  if (!v) return std::nullopt;
  std::wstring folder = win32::widen(*v);
  if (!win32::is_absolute_path(folder)) return std::nullopt;
  return std::filesystem::path(folder);
}

std::string program_file_name(std::string_view name) { return std::string(name) + ".exe"; }

std::filesystem::path system_program(std::string_view name) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  const std::filesystem::path system = n > 0 && n < MAX_PATH ? std::filesystem::path(folder, folder + n)
                                                             : std::filesystem::path(L"C:\\Windows\\System32");
  return system / program_file_name(name);
}

Result<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(win32::error_text(GetLastError()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> program_arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.push_back(win32::narrow(argv[i]));
  LocalFree(argv);
  return args;
}

std::optional<std::string> computer_name() {
  auto name = env("COMPUTERNAME");
  if (name && name->empty()) return std::nullopt;
  return name;
}

}  // namespace quorvex::os
