/*
 * Starts an installer through ShellExecuteW, which can start a program needing elevation, and
 * turns its result code into error text.
 */
#include <windows.h>

#include <shellapi.h>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {

bool can_start_installer() { return true; }

Status start_installer(const std::filesystem::path& program, const std::string& arguments) {
  const std::wstring args = win32::widen(arguments);
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", program.c_str(), args.c_str(), nullptr, SW_SHOW));
  // Results above 32 mean success; 32 and below are error codes.
  if (result > 32) return {};
  switch (result) {
    case 0:
      return std::unexpected("the system is out of memory or resources");
    case 2:
    case 3:
    case 5:
    case 8:
    case 11:
      // These codes share their numbers with the system errors for file and path not found, access
      // denied, out of memory and bad format, so error_text can describe them.
      return std::unexpected(win32::error_text(static_cast<DWORD>(result)));
    case 26:
      return std::unexpected("a sharing violation occurred");
    case 27:
    case 31:
      return std::unexpected("no application is associated with the installer");
    case 28:
    case 29:
    case 30:
      return std::unexpected("the DDE transaction failed");
    case 32:
      return std::unexpected("the specified DLL was not found");
    default:
      return std::unexpected("ShellExecuteW failed with code " + std::to_string(result));
  }
}

}  // namespace quorvex::os
