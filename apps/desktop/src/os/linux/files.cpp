/*
 * Linux file primitives of the OS layer. They create a private folder and move a file with or
 * without replacing, then flush the target folder. They also create a new file exclusively with an
 * exact mode, read a file in 1 MiB pieces, hold a file open while checking it is still the one at
 * its path, and take an exclusive advisory lock. Each handle type owns a descriptor, with -1
 * meaning none; a move passes it on and the destructor closes it. Failures come back as the
 * system's error text rather than being thrown.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/linux/errors.h"
#include "os/os.h"

namespace quorvex::os {

using linux_errors::error_text;

Status create_folder(const std::filesystem::path& path) {
  // S_IRWXU lets only the owner list, enter or write the new folder. A name that already exists
  // fails with EEXIST.
  if (::mkdir(path.c_str(), S_IRWXU) != 0) return std::unexpected(error_text(errno));
  return {};
}

namespace {

// Flushes the folder's list of names, so that a file moved into it stays there.
Status sync_folder(const std::filesystem::path& folder) {
  // An empty parent means the path had no folder part, so the current folder is flushed.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(error_text(errno));
  // Some file systems cannot flush a folder (EINVAL): there is nothing more to do there.
  const int code = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  if (code != 0) return std::unexpected(error_text(code));
  return {};
}

// Moves `from` to `to` unless a file is there; false when one is.
Result<bool> move_unless_there(const std::filesystem::path& from, const std::filesystem::path& to) {
  // RENAME_NOREPLACE makes the check and the move one step, so a file that appears at `to`
  // meanwhile is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // EINVAL is taken as a file system without the flag. Any other error is reported.
  if (errno != EINVAL) return std::unexpected(error_text(errno));
  // A file system without the flag: a new link fails as well when a file is there.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return std::unexpected(error_text(errno));
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

Result<bool> move_file(const std::filesystem::path& from, const std::filesystem::path& to, IfExists if_exists) {
  if (if_exists == IfExists::replace) {
    // rename replaces an existing `to` in one step.
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(error_text(errno));
  } else {
    auto moved = move_unless_there(from, to);
    if (!moved || !*moved) return moved;
  }
  // Flushing the folder makes the new name last across a crash, not just the file's data.
  if (auto synced = sync_folder(to.parent_path()); !synced) return std::unexpected(synced.error());
  return true;
}

Result<NewFile> NewFile::create(const std::filesystem::path& path, unsigned mode) {
  // O_CREAT with O_EXCL and O_NOFOLLOW fails on any existing name, a link included, so a file
  // opened here is always newly made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(error_text(errno));
  // The descriptor is wrapped at once, so every early return closes it.
  NewFile file(fd);
  // The mode asked for, whatever the umask.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    const int code = errno;
    (void)file.close();
    ::unlink(path.c_str());
    return std::unexpected(error_text(code));
  }
  return file;
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  // Self-assignment is skipped, since it would close the very handle it then takes.
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

NewFile::~NewFile() { (void)close(); }

Status NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(error_text(errno));
    // A write that takes nothing would otherwise loop forever, so it is reported as a full disk.
    if (n == 0) return std::unexpected(error_text(ENOSPC));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status NewFile::flush() {
  if (::fsync(static_cast<int>(handle_)) != 0) return std::unexpected(error_text(errno));
  return {};
}

Status NewFile::close() {
  if (handle_ < 0) return {};
  // The handle is cleared before closing, so a second close, such as the destructor's, does
  // nothing.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  // EINTR is not reported, because on Linux the descriptor is released even then.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(error_text(errno));
  return {};
}

namespace {

// Device, inode, change time in nanoseconds and size. Replacing the file at its path or rewriting
// it normally changes at least one of these.
std::array<std::int64_t, 4> identity(const struct stat& st) {
  return {static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
          static_cast<std::int64_t>(st.st_size)};
}

}  // namespace

Result<HeldFile> HeldFile::open(const std::filesystem::path& path) {
  // Not blocking: a pipe put in the file's place must not stop the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(error_text(errno));
  // The descriptor is wrapped before the checks, so it is closed when fstat fails or the file is
  // not regular.
  HeldFile file(fd, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(error_text(EINVAL));
  // This is the identity at open time, which unchanged() compares against.
  file.opened_as_ = identity(st);
  return file;
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)), opened_as_(other.opened_as_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    opened_as_ = other.opened_as_;
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Status HeldFile::read(const std::function<void(std::string_view)>& piece) const {
  // One 1 MiB buffer is reused for every piece, so a piece is valid only during its callback.
  std::string buffer(1 << 20, '\0');
  for (off_t at = 0;;) {
    // pread at a running offset leaves the descriptor's own position alone, so each call reads the
    // file from the start.
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(error_text(errno));
    if (n == 0) return {};
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    at += n;
  }
}

bool HeldFile::unchanged() const {
  struct stat held {
  }, named{};
  // Both the open descriptor and what the path names now (links not followed) must match the
  // identity at open. A failing stat counts as changed.
  return ::fstat(static_cast<int>(handle_), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
         identity(held) == opened_as_ && identity(named) == opened_as_;
}

Status read_file(const std::filesystem::path& path, const std::function<void(std::string_view)>& piece) {
  // Not blocking: a pipe put in the file's place must not stop the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(error_text(code));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // Only regular files are read: a directory reports EISDIR and anything else EINVAL.
    return std::unexpected(error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close can overwrite it. At end of file (n == 0) the saved value goes
      // unused.
      const int code = errno;
      ::close(fd);
      if (n < 0) return std::unexpected(error_text(code));
      return {};
    }
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

Result<FileLock> FileLock::take(const std::filesystem::path& path) {
  // The lock file is created when absent, readable and writable only by its owner. O_NOFOLLOW
  // refuses a link at that path.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(error_text(errno));
  // The descriptor is wrapped before locking, so a failed flock closes it.
  FileLock lock(fd);
  // flock waits until no other holder has the lock, and a wait interrupted by a signal is retried.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(error_text(errno));
  }
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

// Closing the descriptor lets the lock go.
FileLock::~FileLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace quorvex::os
