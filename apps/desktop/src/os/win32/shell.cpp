/*
 * Opens targets, files and folders through the Windows shell. Each call into the shell sets up COM
 * on the calling thread for its own scope through ComScope. A path that is a plain folder is shown
 * in a file-manager window, with the explore verb as fallback, while links, junctions and files go
 * to their default shell action through ShellExecuteExW. show_folder takes both folder calls as
 * arguments so tests can stand in for them.
 */
#include "os/win32/shell.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

// COM on the calling thread for one scope, as the shell's calls want it.
class ComScope {
 public:
  // S_FALSE (COM already set up on this thread) also counts as success and is balanced by the
  // destructor; a failure such as a different apartment mode is not uninitialized.
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }

 private:
  HRESULT result_;
};

// `verb` null is the target's default action.
Status shell_execute(const wchar_t* verb, const std::wstring& target) {
  const ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC makes the call finish before returning, since COM is torn down right after; NO_UI
  // reports errors here instead of in a dialog.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return {};
  return std::unexpected(win32::error_text(GetLastError()));
}

// The reparse tag of a file-system entry, without following it; 0 when it has none or cannot be read.
DWORD reparse_tag(const std::filesystem::path& path) {
  // OPEN_REPARSE_POINT opens the link itself rather than its target, and BACKUP_SEMANTICS is
  // needed to open a folder at all; the Handle closes it on each return.
  const win32::Handle entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (entry.get() == INVALID_HANDLE_VALUE) return 0;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) return 0;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
}

}  // namespace

Status shell_open(const std::string& target) {
  // An empty target is refused before the shell sees it.
  if (target.empty()) return std::unexpected("nothing to open");
  return shell_execute(L"open", win32::widen(target));
}

// Other reparse points (a cloud file's placeholder folder, for one) are folders like any other.
bool is_plain_folder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  const DWORD tag = reparse_tag(path);
  // A symlinked folder or junction answers false and is opened by its default action; so does a
  // reparse point whose tag cannot be read (tag 0).
  return tag != 0 && tag != IO_REPARSE_TAG_SYMLINK && tag != IO_REPARSE_TAG_MOUNT_POINT;
}

Status open_path(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected("nothing to open");
  // Everything but a plain folder, files included, gets the default shell action.
  if (!is_plain_folder(path)) return shell_execute(nullptr, path.native());
  return win32::show_folder(path, win32::open_folder_window, win32::explore_folder);
}

namespace win32 {

Status show_folder(const std::filesystem::path& folder, const FolderCall& open_folder, const FolderCall& explore) {
  // The open-folder call's error is dropped when explore is tried; only explore's error reaches
  // the caller.
  if (open_folder(folder)) return {};
  return explore(folder);
}

Status open_folder_window(const std::filesystem::path& folder) {
  const ComScope com;
  // Null here means the shell could not turn the path into an item; the item is freed whether or
  // not the call below succeeds.
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(folder.c_str());
  if (!item) return std::unexpected("the shell cannot name the folder " + narrow(folder.native()));
  const HRESULT result = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  // The HRESULT is passed as the error code, so its system message names the failure.
  if (FAILED(result)) return std::unexpected(error_text(static_cast<DWORD>(result)));
  return {};
}

Status explore_folder(const std::filesystem::path& folder) { return shell_execute(L"explore", folder.native()); }

}  // namespace win32
}  // namespace quorvex::os
