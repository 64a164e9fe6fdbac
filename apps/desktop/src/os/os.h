#pragma once
// The operating system as the host uses it: child processes, environment, known folders, the
// shell's opening of links, files and folders, and the start-at-login store. One implementation
// per system (os/linux, os/win32), chosen by the build.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quorvex::os {

// Why a child process could not be run.
struct SpawnError {
  bool not_found = false;  // the program (or a folder on its path) does not exist
  std::string text;        // the system's message, e.g. "Access is denied. (os error 5)"
  bool timed_out = false;  // the child ran past its time limit and was ended
};

// The failure of a run ended for its time limit, worded the same on every system.
inline SpawnError time_limit_passed(std::chrono::milliseconds limit) {
  return {.text = "the program did not end within " + std::to_string(limit.count()) + " ms and was stopped",
          .timed_out = true};
}

struct RunOptions {
  // A bare name is first looked up beside the running executable (helpers installed with the
  // program); otherwise only the search path is searched, never the current folder.
  bool beside_executable = false;
  // When set, the child and what it started (its process group on Linux, its job on Windows) are
  // ended once it has run this long, and the run fails with timed_out.
  std::optional<std::chrono::milliseconds> time_limit;
};

struct ProcessOutput {
  int exit_code = 0;
  std::string out;  // standard output, whole
  std::string err;  // standard error, whole
};

// Runs `program` with `args` (each one argument, no shell) without a console window, standard
// input from the null device, both outputs captured in full, and waits for it. Once it has ended,
// what its outputs hold is its output: a program it started that still holds them is neither
// waited for nor ended (only a run past its time limit ends what it started), and what that program
// writes to them later is read and dropped until it lets go of them. A program given
// without a folder is looked up on the search path (see RunOptions; Windows: on the absolute entries
// of the search path alone, never the current or the executable's folder). The child inherits no
// handles but its own three. An argument holding a NUL byte cannot be passed whole and fails the run.
std::expected<ProcessOutput, SpawnError> run_process(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args,
                                                     const RunOptions& options = {});

// The system's key as the page knows it: "linux" or "windows".
#ifdef _WIN32
inline constexpr std::string_view os_key = "windows";
#else
inline constexpr std::string_view os_key = "linux";
#endif

// The value of an environment variable, or nothing when it is not set. On Windows it is UTF-8
// made from the system's UTF-16, a surrogate without its partner becoming U+FFFD.
std::optional<std::string> env(const std::string& name);

// The per-user local application data folder: LOCALAPPDATA as the system holds it, valid Unicode
// or not (on Linux, when it is not set, $XDG_DATA_HOME, default ~/.local/share; relative values
// are ignored); nothing when it is not known.
std::optional<std::filesystem::path> local_app_data();

// The file name of a program called `name` on this system ("name.exe" on Windows).
std::string program_file_name(std::string_view name);

// What to start for the system's own program `name` (such as "reg"): on Windows its full path in
// the system folder, so nothing planted elsewhere runs in its place; on Linux the bare name.
std::filesystem::path system_program(std::string_view name);

// The full path of the running executable, or the system's error text when it cannot tell.
Result<std::filesystem::path> executable_path();

// The arguments this process was started with, its own path first, as UTF-8 text.
std::vector<std::string> program_arguments();

// Runs `body` on a new thread with a stack of `stack_size` bytes and waits for it to end; the
// system's message when no such thread can be made.
Status run_on_thread(std::size_t stack_size, const std::function<void()>& body);

// This computer's name: COMPUTERNAME when set (on Linux, else the host name); nothing when unknown.
// On Windows also nothing when it is not valid Unicode; on Linux it is the bytes as they are.
std::optional<std::string> computer_name();

// The per-user roaming application data folder (Windows: FOLDERID_RoamingAppData; Linux:
// $XDG_CONFIG_HOME, default ~/.config).
Result<std::filesystem::path> roaming_app_data();

// Opens a URL or file with the system's default handler.
Status shell_open(const std::string& target);
// Opens a path: a plain folder (is_plain_folder) is shown in a file-manager window (on Windows the
// shell's open-folder call, or its explore verb when that call fails); anything else, a link or
// junction to a folder included, goes to the shell's default action.
Status open_path(const std::filesystem::path& path);
// Whether `path` is a folder itself: it exists, is a folder, and is not a symbolic link or a
// junction (which are not followed). A path that cannot be examined is not.
bool is_plain_folder(const std::filesystem::path& path);

// The per-user start-at-login entry `name` that starts `executable` with `args`. Whether it is on
// is read as the system reads it at login (on Linux, an entry turned off with Hidden=true or
// X-GNOME-Autostart-enabled=false is off). Turning it off removes only an entry this program wrote:
// on Linux the user's own entry is turned off with Hidden=true instead, and one that is a link is
// not changed. Each fails with the system's error text.
Result<bool> autostart_enabled(const std::string& name);
Status autostart_enable(const std::string& name, const std::filesystem::path& executable,
                        const std::vector<std::string>& args);
Status autostart_disable(const std::string& name);

// What write_file_whole does with a file already at its path.
enum class IfExists { keep, replace };

// Writes `bytes` as the file `path`, whole or not at all: into a new file beside it (made new, no
// link followed, with the permission bits `mode` on Linux whatever the umask; on Windows it takes
// its folder's rights), flushed to the disk, moved into place
// and the folder flushed. Answers false when a file at `path` was kept (IfExists::keep), so the
// caller reads what another wrote first. The system's error text when the bytes cannot be stored,
// leaving no file of this call behind.
Result<bool> write_file_whole(const std::filesystem::path& path, std::string_view bytes, IfExists if_exists,
                              unsigned mode = 0600);

// Moves the file `from` to `to` in the same file system for good (on Linux the folder flushed
// after). False when a file at `to` was kept (IfExists::keep); the system's error text otherwise.
Result<bool> move_file(const std::filesystem::path& from, const std::filesystem::path& to, IfExists if_exists);

// The system's secret store: Secret Service on Linux; DPAPI-protected files in `folder` on
// Windows. lookup answers nothing when no secret `name` is stored, and an empty text for one this
// user can no longer open (Windows: sealed for another user or damaged); an error means no store
// can be reached here, or (when secret_kept) the secret cannot be read just now. store answers the
// secret stored once it returns: `value`, or with IfExists::keep the one another program stored
// first (on Windows; the Secret Service keeps the last one stored).
Result<std::optional<std::string>> secret_lookup(const std::filesystem::path& folder, const std::string& name);
// Whether a secret `name` is stored where lookup would read it, even if it cannot be read just now;
// false where that cannot be told without the store (Linux).
bool secret_kept(const std::filesystem::path& folder, const std::string& name);
Result<std::string> secret_store(const std::filesystem::path& folder, const std::string& name, const std::string& value,
                                 IfExists if_exists);

// Cryptographically strong random bytes.
std::string random_bytes(std::size_t count);

// Starts an installer through the system's shell ("open", shown) without waiting for it. Only
// Windows has installers to start; elsewhere this answers an error saying so.
Status start_installer(const std::filesystem::path& program, const std::string& arguments);

// Whether start_installer can start anything on this system at all.
bool can_start_installer();

// Makes the folder `path` in an existing folder; fails with the system's error text, also when it
// exists.
Status create_folder(const std::filesystem::path& path);

// A new file written piece by piece, by default readable and writable by this user alone (no link
// followed); every failure answers the system's error text. The file is closed when this goes, and
// stays.
class NewFile {
 public:
  // Fails when the file exists. `mode`: the permission bits on Linux, whatever the umask.
  static Result<NewFile> create(const std::filesystem::path& path, unsigned mode = 0600);
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  ~NewFile();

  Status write(std::string_view bytes);
  // Flushes what was written to the disk.
  Status flush();
  // Closes the file, reporting what its last writes could not store.
  Status close();

 private:
  explicit NewFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a descriptor on Linux, a HANDLE on Windows; -1 when closed
};

// A file held open for reading from before a check of its bytes until they have been used (no
// link followed). On Windows nobody can write, delete or rename it while it is held; on Linux
// nothing stops that, and unchanged() tells whether it happened. Failures answer the system's
// error text.
class HeldFile {
 public:
  static Result<HeldFile> open(const std::filesystem::path& path);
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  ~HeldFile();

  // Reads the file from its start, in pieces of at most 1 MiB.
  Status read(const std::function<void(std::string_view)>& piece) const;
  // Whether its path still names this file, with nothing written to it since it was opened.
  bool unchanged() const;

 private:
  HeldFile(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_;  // -1 when moved from
  std::filesystem::path path_;
  std::array<std::int64_t, 4> opened_as_{};  // Linux: device, inode, change time (ns), size
};

// A lock on the file `path` (made when missing, no link followed), held until this goes: a second
// holder, in this program or another, waits for it. The system's error text when it cannot be taken.
class FileLock {
 public:
  static Result<FileLock> take(const std::filesystem::path& path);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // -1 when moved from
};

// Reads the file at `path` in order, in pieces of at most 1 MiB; the system's error text when it
// cannot.
Status read_file(const std::filesystem::path& path, const std::function<void(std::string_view)>& piece);

}  // namespace quorvex::os
