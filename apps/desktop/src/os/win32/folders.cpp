/*
 * Asks the shell for the roaming application-data folder and turns a failed HRESULT into error
 * text.
 */
#include <windows.h>

#include <shlobj.h>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {

Result<std::filesystem::path> roaming_app_data() {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  if (FAILED(hr)) {
    // The shell may hand out a buffer even on failure.
    if (raw) CoTaskMemFree(raw);
    return std::unexpected(win32::error_text(static_cast<DWORD>(hr)));
  }
  std::filesystem::path path(raw);
  CoTaskMemFree(raw);
  return path;
}

}  // namespace quorvex::os
