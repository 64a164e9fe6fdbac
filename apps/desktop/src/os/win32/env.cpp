#include <windows.h>
#include <shellapi.h>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

// The variable's value as the system holds it (UTF-16, valid or not), or nothing when it is not set.
std::optional<std::wstring> env_wide(const wchar_t* name) {
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

}  // namespace

std::optional<std::string> env(const std::string& name) {
  const auto value = env_wide(win32::widen(name).c_str());
  if (!value) return std::nullopt;
  return win32::narrow(*value);
}

// Taken as the system holds it, so that a folder whose name is not valid Unicode is still found. A
// relative value would name a folder under whatever the current folder happens to be.
std::optional<std::filesystem::path> local_app_data() {
  auto folder = env_wide(L"LOCALAPPDATA");
  if (!folder || !win32::is_absolute_path(*folder)) return std::nullopt;
  return std::filesystem::path(std::move(*folder));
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
  const auto name = env_wide(L"COMPUTERNAME");
  if (!name || name->empty()) return std::nullopt;
  return win32::narrow_exact(*name);
}

}  // namespace quorvex::os
