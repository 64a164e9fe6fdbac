#include <windows.h>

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

std::optional<std::filesystem::path> local_app_data() {
  if (auto v = env("LOCALAPPDATA")) return std::filesystem::path(win32::widen(*v));
  return std::nullopt;
}

std::string program_file_name(std::string_view name) { return std::string(name) + ".exe"; }

std::optional<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> computer_name() {
  auto name = env("COMPUTERNAME");
  if (name && name->empty()) return std::nullopt;
  return name;
}

}  // namespace quorvex::os
