/*
 * Win32 file operations: making a folder, moving a file with or without replacing its target,
 * creating a file that must not exist yet, holding a file open so others can only read it, reading
 * a whole file in pieces, and taking an exclusive lock on a file. Each class keeps its handle as
 * an integer, with `closed` marking that none is held; a move hands the handle over and leaves the
 * source closed, so only one object ever closes it. Every failure becomes text through
 * win32::error_text.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Has the same bits as INVALID_HANDLE_VALUE, which no successful CreateFileW returns, so it cannot
// be mistaken for an open handle.
constexpr std::intptr_t closed = -1;

}  // namespace

Status create_folder(const std::filesystem::path& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) return std::unexpected(win32::error_text(GetLastError()));
  return {};
}

Result<bool> move_file(const std::filesystem::path& from, const std::filesystem::path& to, IfExists if_exists) {
  const DWORD replace = if_exists == IfExists::replace ? MOVEFILE_REPLACE_EXISTING : 0;
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH | replace)) return true;
  const DWORD code = GetLastError();
  // With IfExists::keep an existing target is not an error: the call answers false and leaves both
  // files as they were.
  if (if_exists == IfExists::keep && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) return false;
  return std::unexpected(win32::error_text(code));
}

Result<NewFile> NewFile::create(const std::filesystem::path& path, unsigned /*mode*/) {
  // CREATE_NEW fails when the file already exists, and share mode 0 keeps every other open out
  // while this handle lives; `mode` has no use here.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(win32::error_text(GetLastError()));
  return NewFile(reinterpret_cast<std::intptr_t>(file));
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, closed)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, closed);
  }
  return *this;
}

NewFile::~NewFile() { (void)close(); }

Status NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Capped at 1 GiB so the size fits a DWORD; a 3 GiB write goes out in three chunks, or more if
    // WriteFile takes less per call.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr))
      return std::unexpected(win32::error_text(GetLastError()));
    // A call that succeeds yet writes nothing would loop forever, so it is reported as a write
    // fault.
    if (written == 0) return std::unexpected(win32::error_text(ERROR_WRITE_FAULT));
    bytes.remove_prefix(written);
  }
  return {};
}

Status NewFile::flush() {
  if (!FlushFileBuffers(as_handle(handle_))) return std::unexpected(win32::error_text(GetLastError()));
  return {};
}

Status NewFile::close() {
  if (handle_ == closed) return {};
  // The handle is marked closed before CloseHandle runs, so a failed close is not tried again by
  // the destructor, and a second close() is a no-op.
  if (!CloseHandle(as_handle(std::exchange(handle_, closed))))
    return std::unexpected(win32::error_text(GetLastError()));
  return {};
}

Result<HeldFile> HeldFile::open(const std::filesystem::path& path) {
  // Others may read it (the installer's start does), never write, delete or rename it.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(win32::error_text(GetLastError()));
  // Built before the checks so that an early return closes the handle through the destructor.
  HeldFile file(reinterpret_cast<std::intptr_t>(handle), path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::unexpected(win32::error_text(GetLastError()));
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return std::unexpected(win32::error_text(ERROR_CANT_ACCESS_FILE));
  return file;
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : handle_(std::exchange(other.handle_, closed)), path_(std::move(other.path_)), opened_as_(other.opened_as_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != closed) CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, closed);
    path_ = std::move(other.path_);
    opened_as_ = other.opened_as_;
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (handle_ != closed) CloseHandle(as_handle(handle_));
}

Status HeldFile::read(const std::function<void(std::string_view)>& piece) const {
  LARGE_INTEGER start{};
  // Seeks to the start first, so every call gives the whole file from its first byte.
  if (!SetFilePointerEx(as_handle(handle_), start, nullptr, FILE_BEGIN))
    return std::unexpected(win32::error_text(GetLastError()));
  std::string buffer(1 << 20, '\0');
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(as_handle(handle_), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
      return std::unexpected(win32::error_text(GetLastError()));
    if (n == 0) return {};
    // The view points into a buffer the next read overwrites; the callback must copy what it
    // keeps.
    piece(std::string_view(buffer.data(), n));
  }
}

// The sharing it was opened with keeps it as it was.
bool HeldFile::unchanged() const { return handle_ != closed; }

Status read_file(const std::filesystem::path& path, const std::function<void(std::string_view)>& piece) {
  // Files here are put in place whole by a move, and the program that moved one holds it open (with
  // the right to delete it) until its move returns: a reader refusing to share that would fail.
  win32::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(win32::error_text(GetLastError()));
  std::string buffer(1 << 20, '\0');
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
      return std::unexpected(win32::error_text(GetLastError()));
    if (n == 0) return {};
    piece(std::string_view(buffer.data(), n));
  }
}

Result<FileLock> FileLock::take(const std::filesystem::path& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(win32::error_text(GetLastError()));
  // Built before locking so that a failed lock still closes the handle.
  FileLock lock(reinterpret_cast<std::intptr_t>(handle));
  OVERLAPPED whole{};
  // Offset 0 (from the zeroed OVERLAPPED) and a length of MAXDWORD:MAXDWORD cover every byte;
  // without LOCKFILE_FAIL_IMMEDIATELY the call waits until the lock is free.
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
    return std::unexpected(win32::error_text(GetLastError()));
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, closed)) {}

// Closing the handle lets the lock go.
FileLock::~FileLock() {
  if (handle_ != closed) CloseHandle(as_handle(handle_));
}

}  // namespace quorvex::os
