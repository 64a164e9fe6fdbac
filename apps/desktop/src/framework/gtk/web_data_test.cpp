/*
 * Tests the page-data choices against real folders made in temporary scratch directories and
 * against hand-made FolderState values. look_at_folder is checked for what it counts and what its
 * write test leaves behind. choose_web_data is checked over a table of disk states for the place
 * it picks, the shader cache switch and the exact note text. copy_web_data is checked for the
 * copy's contents, mode, removal and refusal of links. remove_ended_copies is checked against
 * leftovers of every kind, including one left by a forked process that ended without cleaning up.
 * The helper `copied` chains choose_web_data and copy_web_data the way a start on a full disk
 * does.
 */
#include "framework/gtk/web_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace quorvex::gtk {
namespace {

// A folder of its own for one test, removed with what it holds.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    // g_dir_make_tmp puts the folder in the system's temporary folder and replaces the six X with
    // random characters, so tests never share a folder; CharPtr frees the returned name.
    const CharPtr made(g_dir_make_tmp("quorvex-web-data-XXXXXX", nullptr));
    path = made.get();
  }
  ~Scratch() {
    // The error_code overload keeps the destructor from throwing, even when a test has already
    // removed the folder.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TEST(WebData, AFolderIsMadeReadAndWrittenToOnce) {
  Scratch scratch;
  const auto file = scratch.path / "a file";
  // A plain file: a folder under it cannot be made, and the file itself is not a folder, so both
  // of those cases expect "Not a directory".
  std::ofstream(file) << "x";
  std::filesystem::create_directories(scratch.path / "stored" / "localstorage");
  // Five bytes here and three in salt make the "stored" case's 2 files and 8 bytes.
  std::ofstream(scratch.path / "stored" / "localstorage" / "data.db") << "12345";
  std::ofstream(scratch.path / "stored" / "salt") << "123";
  std::filesystem::create_directories(scratch.path / "empty" / "localstorage");
  // A leftover of an earlier write test. It shows that such files are not counted as stored data,
  // and it is the one .write-test name the count at the end expects.
  std::ofstream(scratch.path / "empty" / ".write-test-left-over") << "x";
  struct Case {
    std::filesystem::path folder;
    std::string unusable;  // the end of the reason; empty when the folder can be used
    std::uintmax_t files, bytes;
  } cases[] = {
      {scratch.path / "new" / "webview", "", 0, 0}, {scratch.path / "stored", "", 2, 8},
      {scratch.path / "empty", "", 0, 0},  // folders alone, and what a write test left, hold nothing
      {file / "webview", "Not a directory", 0, 0},  {file, "Not a directory", 0, 0},
  };
  for (const auto& c : cases) {
    const FolderState state = look_at_folder(c.folder);
    if (c.unusable.empty()) {
      EXPECT_FALSE(state.unusable) << c.folder << ": " << state.unusable.value_or("");
      EXPECT_FALSE(state.unwritable) << c.folder << ": " << state.unwritable.value_or("");
      EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.folder;
      // A value below UINTMAX_MAX means the free space of the file system was found.
      EXPECT_LT(state.available, UINTMAX_MAX) << c.folder;
    } else {
      // ASSERT rather than EXPECT, so the dereference on the next line only runs when a reason is
      // there.
      ASSERT_TRUE(state.unusable) << c.folder;
      EXPECT_TRUE(state.unusable->ends_with(c.unusable)) << *state.unusable;
    }
    EXPECT_EQ(state.stored_files, c.files) << c.folder;
    EXPECT_EQ(state.stored_bytes, c.bytes) << c.folder;
  }
  // The write test leaves nothing behind.
  std::size_t left = 0;
  // Walks every level of the scratch folder, so a test file left in any of the folders would be
  // counted.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path))
    left += entry.path().filename().string().starts_with(".write-test") ? 1 : 0;
  // Exactly one means each look_at_folder call removed its own test file and left the planted one
  // alone.
  EXPECT_EQ(left, 1u) << "only the planted one";
}

// A pure decision test: the paths are only text and nothing touches the disk.
TEST(WebData, StoredDataIsReadWhateverTheRoomAndTheRoomDecidesTheShaderCache) {
  const std::filesystem::path data_dir = "/home/ann/.local/share/q/webview";
  const std::filesystem::path cache_dir = "/home/ann/.cache/q/webview";
  // One GiB, far above both the shader cache threshold and any copy's needs.
  constexpr std::uintmax_t plenty = 1ull << 30;
  constexpr std::uintmax_t little = 12 * 1024 * 1024;  // takes writes, but less than the shader cache asks
  const std::string full_disk = "No space left on device";
  // The braces fill the FolderState fields in order: unusable, unwritable, stored_files,
  // stored_bytes, available.
  const FolderState roomy{{}, {}, 0, 0, plenty};
  const FolderState stored_roomy{{}, {}, 3, 40960, plenty};
  const FolderState cramped{{}, {}, 0, 0, little};
  const FolderState stored_cramped{{}, {}, 3, 40960, little};
  const FolderState full{{}, full_disk, 0, 0, 0};
  const FolderState stored_full{{}, full_disk, 3, 40960, 0};
  const FolderState read_only_stored{{}, "Read-only file system", 3, 40960, plenty};
  // UINTMAX_MAX stands for free space that could not be found, since the folder was never made.
  const FolderState not_made{"Permission denied", {}, 0, 0, UINTMAX_MAX};
  const std::string memory =
      "the page's storage is kept in memory until the program ends, as a folder cannot take files: ";
  const std::string copied =
      "the page's storage is read from a copy until the program ends, and changes are not kept, as a folder cannot "
      "take files: ";
  const std::string shader = "the GL shader cache is off until the program ends, as a folder cannot take files: ";
  const std::string data = data_dir.string() + ": ";
  const std::string cache = cache_dir.string() + ": ";
  // The room where a copy would go. In the "just fits" case it is 81920, exactly twice the 40960
  // stored bytes. One byte less, 81919, turns the choice to memory, and the note shows 81919 /
  // 1024 rounded down to 79 KiB.
  const Result<std::uintmax_t> room = plenty;
  struct Case {
    const char* what;
    FolderState data, cache;
    Result<std::uintmax_t> copy_room;
    DataPlace place;
    bool shader_cache_off;
    std::vector<std::string> notes;
  } cases[] = {
      {"room enough", roomy, roomy, room, DataPlace::folder, false, {}},
      {"signed in, room enough", stored_roomy, roomy, room, DataPlace::folder, false, {}},
      {"less room than the shader cache asks",
       cramped,
       cramped,
       room,
       DataPlace::folder,
       true,
       {shader + cache + "only 12288 KiB free"}},
      {"signed in, less room than the shader cache asks",
       stored_cramped,
       cramped,
       room,
       DataPlace::folder,
       true,
       {shader + cache + "only 12288 KiB free"}},
      {"signed in, the disk full",
       stored_full,
       full,
       room,
       DataPlace::copy,
       true,
       {copied + data + full_disk, shader + cache + full_disk}},
      {"signed in, a read-only data folder",
       read_only_stored,
       roomy,
       room,
       DataPlace::copy,
       false,
       {copied + data + "Read-only file system"}},
      {"signed in, the disk full, the copy just fits",
       stored_full,
       roomy,
       81920,
       DataPlace::copy,
       false,
       {copied + data + full_disk}},
      {"signed in, the disk full, no room for a copy",
       stored_full,
       roomy,
       81919,
       DataPlace::memory,
       false,
       {memory + data + full_disk + "; its 40 KiB take too much of the 79 KiB free for a copy"}},
      {"signed in, the disk full, no copy can be made",
       stored_full,
       full,
       std::unexpected("/run/user/0: Permission denied"),
       DataPlace::memory,
       true,
       {memory + data + full_disk + "; no copy can be made: /run/user/0: Permission denied; " + cache + full_disk}},
      {"a first start, the disk full",
       full,
       full,
       room,
       DataPlace::memory,
       true,
       {memory + data + full_disk + "; " + cache + full_disk}},
      {"a data folder that cannot be made",
       not_made,
       roomy,
       room,
       DataPlace::memory,
       false,
       {memory + data + "Permission denied"}},
      {"a cache folder that cannot be made",
       stored_roomy,
       not_made,
       room,
       DataPlace::folder,
       true,
       {shader + cache + "Permission denied"}},
  };
  for (const auto& c : cases) {
    // The paths come back unchanged even for DataPlace::copy: only copy_web_data swaps data_dir
    // for the copy's path.
    const WebData web = choose_web_data(data_dir, c.data, cache_dir, c.cache, c.copy_room);
    EXPECT_EQ(web.data_dir, data_dir) << c.what;
    EXPECT_EQ(web.cache_dir, cache_dir) << c.what;
    EXPECT_EQ(web.place, c.place) << c.what;
    EXPECT_EQ(web.shader_cache_off, c.shader_cache_off) << c.what;
    // The notes are compared whole, so any change to their wording must be made here as well. When
    // storage goes to memory, the cache folder's reason is joined to the same note with "; "
    // rather than given a note of its own.
    EXPECT_EQ(web.notes, c.notes) << c.what;
  }
}

// Where stored data on a full disk is read from a copy: `data_dir` holding what `plant` puts there,
// the copy made in `runtime`.
WebData copied(const std::filesystem::path& data_dir, const std::filesystem::path& runtime) {
  // One file of 7 bytes, the size of "session" that Stored plants, on a full disk, so the choice
  // is a copy.
  const FolderState stored_full{{}, "No space left on device", 1, 7, 0};
  const FolderState roomy{{}, {}, 0, 0, 1ull << 30};
  // The cache folder is given plenty of room so the shader cache plays no part. The copy room of 1
  // GiB is far more than twice the 7 bytes.
  WebData web = choose_web_data(data_dir, stored_full, runtime / "cache", roomy, 1ull << 30);
  web.identifier = "com.quorvex.test";
  // copy_web_data names the copy after identifier and makes it in copy_parent; both are set here
  // by hand.
  web.copy_parent = runtime;
  copy_web_data(web);
  return web;
}

std::string read(const std::filesystem::path& file) {
  // A missing file leaves the stream failed, and the iterator range is then empty, so the result
  // is an empty string rather than an error.
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in `folder`.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  // Only the top level: the copies are judged by the names directly under the runtime folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A data folder holding a stored session, and a runtime folder for its copies.
struct Stored {
  // The members are set up in declaration order, so scratch.path exists before runtime and
  // data_dir are derived from it.
  Scratch scratch;
  std::filesystem::path runtime = scratch.path / "runtime";
  std::filesystem::path data_dir = scratch.path / "com.quorvex.test" / "webview";
  Stored() {
    std::filesystem::create_directory(runtime);
    std::filesystem::create_directories(data_dir / "localstorage");
    // Seven bytes in one file, matching the FolderState that `copied` assumes.
    std::ofstream(data_dir / "localstorage" / "data.db") << "session";
  }
};

// The copy holds what the folder held, leaves the folder as it was, and goes with its owner; where
// it cannot be made, the storage is kept in memory.
TEST(WebData, ACopyIsMadeForTheRunAndRemovedAfterIt) {
  const Stored stored;
  const auto& [scratch, runtime, data_dir] = stored;
  WebData web = copied(data_dir, runtime);
  ASSERT_TRUE(web.copy) << (web.notes.empty() ? "" : web.notes[0]);
  EXPECT_EQ(web.place, DataPlace::copy);
  EXPECT_EQ(web.data_dir, web.copy->path());
  EXPECT_EQ(web.data_dir.parent_path(), runtime);
  // The copy is named after the identifier, "-webview-" and six more characters;
  // remove_ended_copies later relies on that shape.
  EXPECT_TRUE(web.data_dir.filename().string().starts_with("com.quorvex.test-webview-")) << web.data_dir;
  EXPECT_EQ(read(web.data_dir / "localstorage" / "data.db"), "session");
  // Masking with perms::all leaves only the mode bits, which must be 0700.
  EXPECT_EQ(std::filesystem::status(web.data_dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const auto copy = web.data_dir;
  // Resetting the optional destroys the RunFolder, which removes the copy and everything in it.
  web.copy.reset();
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_TRUE(std::filesystem::exists(data_dir / "localstorage" / "data.db"));

  // With the data folder gone there is nothing to copy, although the FolderState given still
  // claims one stored file, so the copy must fail.
  std::filesystem::remove_all(data_dir);
  const WebData gone = copied(data_dir, runtime);
  EXPECT_FALSE(gone.copy);
  EXPECT_EQ(gone.place, DataPlace::memory);
  ASSERT_EQ(gone.notes.size(), 1u);
  EXPECT_TRUE(gone.notes[0].find("; no copy can be made: ") != std::string::npos) << gone.notes[0];
  // When no copy is made, data_dir keeps the original path; storage is in memory anyway.
  EXPECT_EQ(gone.data_dir, data_dir);
  EXPECT_TRUE(std::filesystem::is_empty(runtime)) << "a failed copy leaves nothing";
}

// A data folder that is itself a link is read where it leads; a link inside it would have the run's
// writes reach what the copy exists to protect, so no copy is made and the storage stays in memory.
TEST(WebData, ACopyResolvesALinkedDataFolderAndFollowsNoLinkInside) {
  // This text is checked after the full path of the refused link.
  const std::string refused = ": a symbolic link, which a copy does not follow";
  struct Case {
    const char* what;
    const char* link;    // made in the data folder ("" for none); "webview" is the folder itself
    const char* target;  // relative to the scratch folder
    std::string why;     // the end of the reason no copy is made; empty when one is
  } cases[] = {
      {"a linked data folder", "webview", "elsewhere", ""},
      {"a link to a file", "webview/localstorage/data.db", "elsewhere/localstorage/data.db",
       "/webview/localstorage/data.db" + refused},
      {"a link to a folder", "webview/localstorage", "elsewhere/localstorage", "/webview/localstorage" + refused},
      {"a link that leads nowhere", "webview/localstorage/gone.db", "nowhere",
       "/webview/localstorage/gone.db" + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const auto runtime = scratch.path / "runtime";
    std::filesystem::create_directory(runtime);
    const auto elsewhere = scratch.path / "elsewhere";
    std::filesystem::create_directories(elsewhere / "localstorage");
    std::ofstream(elsewhere / "localstorage" / "data.db") << "session";
    const auto data_dir = scratch.path / "com.quorvex.test" / "webview";
    const auto link = scratch.path / "com.quorvex.test" / c.link;
    // When the link is the data folder itself, only its parent is made, and the link takes the
    // folder's own name.
    if (link == data_dir) {
      std::filesystem::create_directories(data_dir.parent_path());
    } else {
      std::filesystem::create_directories(data_dir);
      // Fills the data folder with the same tree, then removes the entry that the link replaces;
      // for "gone.db", which never existed, the removal does nothing.
      std::filesystem::copy(elsewhere, data_dir, std::filesystem::copy_options::recursive);
      std::filesystem::remove_all(link);
    }
    // Absolute targets, so a link resolves the same way from wherever it sits.
    std::filesystem::create_symlink(scratch.path / c.target, link);

    WebData web = copied(data_dir, runtime);
    if (c.why.empty()) {
      ASSERT_TRUE(web.copy) << (web.notes.empty() ? "" : web.notes[0]);
      EXPECT_EQ(read(web.data_dir / "localstorage" / "data.db"), "session");
      // The copy holds a real file, not the link, so writes go to the copy and never to
      // "elsewhere".
      EXPECT_FALSE(std::filesystem::is_symlink(web.data_dir / "localstorage" / "data.db"));
    } else {
      EXPECT_FALSE(web.copy);
      EXPECT_EQ(web.place, DataPlace::memory);
      ASSERT_EQ(web.notes.size(), 1u);
      // The reason names the link by its full path under the data folder.
      EXPECT_TRUE(
          web.notes[0].ends_with("; no copy can be made: " + scratch.path.string() + "/com.quorvex.test" + c.why))
          << web.notes[0];
      EXPECT_TRUE(std::filesystem::is_empty(runtime));
    }
    // In every case the linked-to file keeps its contents, whether or not a copy was made.
    EXPECT_EQ(read(elsewhere / "localstorage" / "data.db"), "session");
  }
}

// A start removes the copies whose program has ended: those no running program holds, its own
// folders only, and nothing a link leads to.
TEST(WebData, AStartRemovesTheCopiesOfEndedRuns) {
  const Stored stored;
  const auto& [scratch, runtime, data_dir] = stored;
  WebData running = copied(data_dir, runtime);
  ASSERT_TRUE(running.copy);
  // The live copy is held by this process, so it must survive the clean-up.
  const std::string live = running.copy->path().filename();
  // Left by runs that ended without removing them: one that holds the sealed session.
  std::filesystem::create_directories(runtime / "com.quorvex.test-webview-a1B2c3" / "localstorage");
  std::ofstream(runtime / "com.quorvex.test-webview-a1B2c3" / "localstorage" / "data.db") << "session";
  std::filesystem::create_directory(runtime / "com.quorvex.test-webview-d4E5f6");
  // Not copies of this program's.
  const auto other = scratch.path / "other";
  std::filesystem::create_directories(other / "kept");
  std::filesystem::create_directory_symlink(other, runtime / "com.quorvex.test-webview-g7H8i9");
  // A plain file with a copy's name is kept: only folders are copies.
  std::ofstream(runtime / "com.quorvex.test-webview-j0K1l2") << "a file";
  // Another application's copy is kept.
  std::filesystem::create_directory(runtime / "com.quorvex.other-webview-m3N4o5");
  // A suffix that is not six characters long does not match a copy's name, so it is kept.
  std::filesystem::create_directory(runtime / "com.quorvex.test-webview-longer-name");

  remove_ended_copies(runtime, "com.quorvex.test");
  // What remains is the live copy plus the four entries that are not ended copies.
  EXPECT_EQ(names_in(runtime),
            (std::set<std::string>{live, "com.quorvex.test-webview-g7H8i9", "com.quorvex.test-webview-j0K1l2",
                                   "com.quorvex.other-webview-m3N4o5", "com.quorvex.test-webview-longer-name"}));
  EXPECT_TRUE(std::filesystem::exists(other / "kept"));
  EXPECT_EQ(read(running.data_dir / "localstorage" / "data.db"), "session");

  // A run killed before it could remove its copy: its lock ends with its process.
  const pid_t child = ::fork();
  // The child makes a copy and leaves through _Exit, which skips destructors, so the RunFolder
  // never removes its folder. The lock is dropped only because the process ended.
  if (child == 0) std::_Exit(copied(data_dir, runtime).copy ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Six entries: the five above plus the copy the child left.
  ASSERT_EQ(names_in(runtime).size(), 6u) << "the killed run left its copy";
  remove_ended_copies(runtime, "com.quorvex.test");
  EXPECT_EQ(names_in(runtime).size(), 5u);
  // The live copy survives a second clean-up because this process still holds its lock.
  EXPECT_TRUE(std::filesystem::exists(running.data_dir));
}

}  // namespace
}  // namespace quorvex::gtk
