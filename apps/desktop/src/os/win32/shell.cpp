#include <windows.h>

#include <shellapi.h>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

Status shell_execute(const wchar_t* verb, const std::wstring& target) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return {};
  return std::unexpected(win32::error_text(GetLastError()));
}

}  // namespace

Status shell_open(const std::string& target) {
  if (target.empty()) return std::unexpected("nothing to open");
  return shell_execute(L"open", win32::widen(target));
}

Status shell_explore(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return std::unexpected(folder.string() + " is not a folder");
  return shell_execute(L"explore", folder.wstring());
}

}  // namespace quorvex::os
