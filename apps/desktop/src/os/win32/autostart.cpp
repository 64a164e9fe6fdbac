/*
 * Keeps the Windows start-at-login entry as a named value under the current user's Run key. The
 * value holds the quoted executable followed by its arguments, each quoted for Windows. An entry
 * is on when the value exists, and turning it off deletes the value. A missing key or value counts
 * as off rather than as a failure.
 */
#include "base/command_line.h"
#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

constexpr wchar_t run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// An open registry key, closed by its owner.
class Key {
 public:
  // The destructor runs on every return path, so each early error return still closes a key that
  // was opened.
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  LSTATUS open(REGSAM access) { return RegOpenKeyExW(HKEY_CURRENT_USER, run_key, 0, access, &key_); }
  LSTATUS create() {
    // This makes the Run key when it is missing, asking only for the right to set values.
    return RegCreateKeyExW(HKEY_CURRENT_USER, run_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::string failed(const char* what, LSTATUS code) {
  return std::string(what) + ": " + win32::error_text(static_cast<DWORD>(code));
}

}  // namespace

Result<bool> autostart_enabled(const std::string& name) {
  Key key;
  LSTATUS rc = key.open(KEY_QUERY_VALUE);
  // A missing Run key means no entry, so the answer is false rather than an error.
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) return std::unexpected(failed("cannot open the Run key", rc));
  // Only existence is asked: the pointers for the type, data and size are all null.
  rc = RegQueryValueExW(key.get(), win32::widen(name).c_str(), nullptr, nullptr, nullptr, nullptr);
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) return std::unexpected(failed("cannot read the Run key", rc));
  return true;
}

Status autostart_enable(const std::string& name, const std::filesystem::path& executable,
                        const std::vector<std::string>& args) {
  // The executable is always quoted: Windows splits an unquoted path at its first blank.
  std::string command = '"' + executable.string() + '"';
  for (const std::string& a : args) command += ' ' + quote_windows_arg(a);
  const std::wstring value = win32::widen(command);
  Key key;
  LSTATUS rc = key.create();
  if (rc != ERROR_SUCCESS) return std::unexpected(failed("cannot open the Run key", rc));
  // The byte count includes the terminating NUL: for example, 10 wide characters give (10 + 1) × 2
  // = 22 bytes.
  rc = RegSetValueExW(key.get(), win32::widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) return std::unexpected(failed("cannot write the Run key", rc));
  return {};
}

Status autostart_disable(const std::string& name) {
  Key key;
  LSTATUS rc = key.open(KEY_SET_VALUE);
  // With no Run key there is nothing to remove, so turning the entry off succeeds; a value that is
  // already absent is treated the same way below.
  if (rc == ERROR_FILE_NOT_FOUND) return {};
  if (rc != ERROR_SUCCESS) return std::unexpected(failed("cannot open the Run key", rc));
  rc = RegDeleteValueW(key.get(), win32::widen(name).c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return std::unexpected(failed("cannot write the Run key", rc));
  return {};
}

}  // namespace quorvex::os
