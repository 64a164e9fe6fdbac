#pragma once
// Where the web view keeps the page's data: in fixed folders of the user, so that local storage
// (appearance, session) outlives restarts and upgrades. What the data folder holds is read even on
// a full disk, from a copy in the user's private runtime folder (its databases cannot be opened
// where no byte can be written), and the folder itself is then left as it is. The copy lives as
// long as the run, and a start removes those of runs that ended without removing theirs. Memory is
// for a data folder that cannot be made or read, or holds nothing and takes no write, so that the
// page still shows, signed out, instead of its web process ending.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "framework/gtk/gobject_ptr.h"

namespace quorvex::gtk {

// What a folder allows, as found at start.
struct FolderState {
  std::optional<std::string> unusable;     // why it cannot be made or read
  std::optional<std::string> unwritable;   // why a file written into it failed
  std::uintmax_t stored_files = 0;         // the files stored under it
  std::uintmax_t stored_bytes = 0;         // and their size
  std::uintmax_t available = UINTMAX_MAX;  // free bytes of its file system, when known
};

// A folder of this run in a shared place, removed with what it holds when its owner ends. It holds
// a lock on itself for its life, which ends with the process however it ends, so a later start can
// tell the folder of a run that has ended.
class RunFolder {
 public:
  // A new folder `prefix` and six more characters in `parent`, mode 0700, locked; the system's
  // error text when it cannot be made.
  static Result<RunFolder> make(const std::filesystem::path& parent, const std::string& prefix);
  RunFolder(RunFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}
  RunFolder& operator=(RunFolder&& other) noexcept;
  ~RunFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  RunFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
  std::filesystem::path path_;
  int lock_ = -1;
};

enum class DataPlace {
  folder,  // the data folder itself
  copy,    // a copy of it for this run: it holds files but takes no write
  memory,  // nothing on disk: it cannot be used, or holds nothing and takes no write
};

struct WebData {
  std::filesystem::path data_dir, cache_dir;  // data_dir is the copy's once it is made
  DataPlace place = DataPlace::folder;
  bool shader_cache_off = false;      // the cache folder has no room for the GL shader cache
  std::vector<std::string> notes;     // why the folders are not used as usual, a line each
  FolderState data, cache;            // what the folders allowed
  std::string identifier;             // the application's, which names the copies
  std::filesystem::path copy_parent;  // the private runtime folder a copy goes to; empty for none
  std::optional<RunFolder> copy;
};

// The free space below which the GL driver's shader cache is turned off: it maps a file of more
// than a megabyte beside the cache folder and ends the web process when a page of it finds no room.
inline constexpr std::uintmax_t shader_cache_free_space = 16 * 1024 * 1024;

// Makes `folder` when it is missing and tries it: whether it can be read, what it holds, whether a
// file written into it keeps its bytes, and the room left. The test file is removed.
FolderState look_at_folder(const std::filesystem::path& folder);

// Where the page's data goes, given what the data and cache folders allow and the bytes free where
// a copy would go (or why no copy can be made there). Stored data is read whatever the room: from
// the folder when it takes a write, else from a copy when that takes at most half the room; memory
// is for a folder that cannot be made or read, or that holds nothing and takes no write (a first
// start on a full disk). The free space decides the shader cache alone.
WebData choose_web_data(std::filesystem::path data_dir, const FolderState& data, std::filesystem::path cache_dir,
                        const FolderState& cache, const Result<std::uintmax_t>& copy_room);

// Looks at the web data folders of the application `identifier` and at the private runtime folder
// (private_runtime_dir; without one no copy can be made), and chooses. When the shader cache is off,
// it is turned off for the web processes through the environment, so this runs before any other
// thread does.
WebData decide_web_data(const std::string& identifier);

// Makes the copy that `web` asks for, in `web.copy_parent` (in memory on most systems, and with
// room when home has none): of the folders and files the data folder holds, itself followed when it
// is a link. A link inside it, through which the run would write to what the copy protects, or any
// failure, keeps the storage in memory instead. The copy goes with `web.copy`.
void copy_web_data(WebData& web);

// Removes the copies of the application `identifier` in `folder` whose run has ended (a kill, a
// crash, a power cut): those no running program holds, of this user's, and never what a link leads
// to.
void remove_ended_copies(const std::filesystem::path& folder, const std::string& identifier);

// The web view's data manager for `data`: in memory or in its folders. Writes the notes, if any,
// on standard error.
ObjectPtr<WebKitWebsiteDataManager> make_data_manager(const WebData& data);

}  // namespace quorvex::gtk
