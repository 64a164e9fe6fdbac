/*
 * Tests the Linux settings-folder, autostart and shell functions, pointing XDG_CONFIG_HOME at a
 * TempDir so each case sees only what it planted. Table-driven cases cover the settings-folder
 * lookup and the quoting of a program path for an Exec line. Other cases check the mode of written
 * entries under different umasks, and how enabling, disabling and reading the start-at-login state
 * treat entries and folders a user may leave behind. Small helpers read files, list a folder with
 * links shown by their target, and turn a failed read into nullopt so that states compare
 * directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "os/linux/desktop_entry.h"
#include "os/os.h"
#include "testing/fixtures.h"

namespace quorvex::os {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// A file that cannot be opened reads as empty, and some checks compare against that.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RoamingAppData, FollowsXdgConfigHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::string home;
    std::string expected;
  };
  // An absolute XDG_CONFIG_HOME wins as given; unset, empty or relative all fall back to HOME, so
  // "/h" gives "/h/.config".
  const Case cases[] = {
      {"/x/config", "/h", "/x/config"},
      {std::nullopt, "/h", "/h/.config"},
      {"", "/h", "/h/.config"},
      {"relative/config", "/h", "/h/.config"},  // relative values are to be ignored
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", c.xdg).set("HOME", c.home);
    auto path = roaming_app_data();
    // On failure the error text is printed beside the assertion.
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, fs::path(c.expected)) << c.xdg.value_or("(unset)");
  }
}

TEST(DesktopExecArg, QuotesAndEscapes) {
  struct Case {
    std::string arg, expected;
  };
  const Case cases[] = {
      {"/usr/bin/quorvex", "/usr/bin/quorvex"},
      {"/opt/My Apps/quorvex", "\"/opt/My Apps/quorvex\""},
      {"/a/100%", "/a/100%%"},
      {"/a/$HOME", "\"/a/\\\\$HOME\""},  // \$ inside quotes, its backslash escaped once more
      {"/a/b\\c", "\"/a/b\\\\\\\\c\""},  // \\ inside quotes, each escaped once more
      {"/a/\"q\"", "\"/a/\\\\\"q\\\\\"\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_arg(c.arg), c.expected) << c.arg;
}

// The state read, or nothing when it cannot be read.
std::optional<bool> state(const std::string& name) {
  const Result<bool> read = autostart_enabled(name);
  // The error text is dropped, so every failed read compares equal to nullopt.
  return read ? std::optional<bool>(*read) : std::nullopt;
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// next line runs.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Every file in `folder`, for a comparison before and after.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // With the error_code overload, a missing or unreadable folder yields an empty map instead of
  // throwing.
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code link;
    // A link is recorded by its target and not followed, so a link and a file with the same text
    // compare different.
    files[e.path().filename().string()] =
        e.is_symlink() ? "-> " + fs::read_symlink(e.path(), link).string() : read_file(e.path());
  }
  return files;
}

TEST(Autostart, EnableWritesAnEntryWithoutArgumentsAndDisableRemovesIt) {
  TempDir dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", dir.path().string());
  const fs::path entry = dir.path() / "autostart" / "com.quorvex.desktop.desktop";

  // Result<bool>(false) is a successful read of "off", not an error; nothing exists yet.
  ASSERT_EQ(autostart_enabled("com.quorvex.desktop"), Result<bool>(false));
  ASSERT_TRUE(autostart_enable("com.quorvex.desktop", "/opt/quorvex/quorvex", {}));
  EXPECT_EQ(autostart_enabled("com.quorvex.desktop"), Result<bool>(true));
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/opt/quorvex/quorvex\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  // No temporary or extra file may be left beside the entry.
  EXPECT_EQ(files_in(entry.parent_path()).size(), 1u) << "nothing beside the entry";

  ASSERT_TRUE(autostart_disable("com.quorvex.desktop"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(autostart_enabled("com.quorvex.desktop"), Result<bool>(false));
  EXPECT_TRUE(autostart_disable("com.quorvex.desktop")) << "disabling twice is no error";
}

TEST(Autostart, TheEntryIsWrittenWithMode0644WhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    TempDir dir;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", dir.path().string());
    // The umask is process-wide, so it is restored before any ASSERT can return early and leave it
    // changed.
    const mode_t saved = ::umask(mask);
    const Status enabled = autostart_enable("x", "/bin/true", {});
    ::umask(saved);
    ASSERT_TRUE(enabled) << enabled.error();
    struct stat st {};
    // lstat rather than stat, so a link in the entry's place would fail S_ISREG.
    ASSERT_EQ(::lstat((dir.path() / "autostart" / "x.desktop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "umask " << std::oct << mask;
  }
}

// The user's own entry keeps the mode the user gave it when it is turned on and off, whatever the umask.
TEST(Autostart, TheUsersEntryKeepsItsMode) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
    TempDir dir;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", dir.path().string());
    const fs::path entry = dir.path() / "autostart" / "x.desktop";
    fs::create_directories(entry.parent_path());
    write_file(entry, "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\nHidden=true\n");
    ASSERT_EQ(::chmod(entry.c_str(), mode), 0);
    // Under umask 0, a mode taken from a fresh create would differ from the user's. The umask is
    // restored only after both calls and the lstat.
    const mode_t saved = ::umask(0);
    const Status enabled = autostart_enable("x", "/bin/true", {});
    struct stat st {};
    const int read_on = ::lstat(entry.c_str(), &st);
    const mode_t on_mode = st.st_mode & 07777;
    const Status disabled = autostart_disable("x");
    ::umask(saved);
    ASSERT_TRUE(enabled) << enabled.error();
    ASSERT_TRUE(disabled) << disabled.error();
    ASSERT_EQ(read_on, 0);
    EXPECT_EQ(on_mode, mode) << "turned on, mode " << std::oct << mode;
    ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << "turned off, mode " << std::oct << mode;
  }
}

// The folder states a user may leave, through the start-at-login service: the state read first,
// then after enabling and after disabling; what enabling and disabling answer; and what the user
// wrote is there at the end.
TEST(Autostart, ShowsTheStateFoundAndKeepsWhatTheUserWrote) {
  // mine is the user's own entry; hidden and gnome_off are it turned off in the two ways the cases
  // cover.
  const std::string mine = "[Desktop Entry]\nType=Application\nName=Mine\nExec=env FROM=me quorvex-desktop\n";
  const std::string hidden = mine + "Hidden=true\n";
  const std::string gnome_off = mine + "X-GNOME-Autostart-enabled=false\n";
  const std::optional<bool> on = true, off = false, unreadable = std::nullopt;
  struct Case {
    const char* what;
    // Plants the state in the autostart folder (`folder`, not yet made) for the entry `entry`.
    std::function<void(const fs::path& folder, const fs::path& entry)> plant;
    // first, enabled and disabled are the states read before, after enabling and after disabling;
    // enables and disables say whether those calls succeed.
    std::optional<bool> first;
    bool enables;
    std::optional<bool> enabled;
    bool disables;
    std::optional<bool> disabled;
    // Checks what is left; by default, that what was planted is as it was.
    std::function<void(const fs::path& folder, const fs::path& entry)> left;
  };
  using Plant = std::function<void(const fs::path& folder, const fs::path& entry)>;
  // The entry holding `text`; as a link to a file beside it that holds the text when `link`.
  const auto entry_of = [](std::optional<std::string> text, bool link = false) -> Plant {
    return [text, link](const fs::path& folder, const fs::path& entry) {
      fs::create_directories(folder);
      if (link) {
        if (text) write_file(folder / "elsewhere", *text);
        // Without text, the link points at a file that is never made.
        fs::create_symlink(text ? "elsewhere" : "nowhere", entry);
      } else if (text) {
        write_file(entry, *text);
      }
    };
  };
  // The entry must be a regular file again, holding exactly the expected text.
  const auto users_at_the_end = [](const std::string& expected) {
    return [expected](const fs::path&, const fs::path& entry) {
      EXPECT_FALSE(fs::is_symlink(entry));
      EXPECT_EQ(read_file(entry), expected);
    };
  };
  // For example, the GNOME case reads off, enables and reads on, then disables and reads off. Its
  // file ends with X-GNOME-Autostart-enabled=true plus Hidden=true. An entry reached through a
  // link is never rewritten, so a link to one that is on cannot be disabled, nor one turned off be
  // enabled.
  const Case cases[] = {
      {"the autostart folder is a plain file",
       [](const fs::path& folder, const fs::path&) { write_file(folder, "not a folder"); }, unreadable, false,
       unreadable, false, unreadable, nullptr},
      {"a folder in the entry's place",
       [](const fs::path&, const fs::path& entry) { fs::create_directories(entry / "inside"); }, unreadable, false,
       unreadable, false, unreadable, nullptr},
      {"the user's entry turned off with Hidden=true", entry_of(hidden), off, true, on, true, off,
       users_at_the_end(mine + "Hidden=true\n")},
      {"the user's entry turned off as GNOME does it", entry_of(gnome_off), off, true, on, true, off,
       users_at_the_end(mine + "X-GNOME-Autostart-enabled=true\nHidden=true\n")},
      {"the user's entry, on", entry_of(mine), on, true, on, true, off, users_at_the_end(mine + "Hidden=true\n")},
      {"a user's entry too large to be one", entry_of(hidden + "# " + std::string(70000, 'x') + "\n"), unreadable,
       false, unreadable, false, unreadable, nullptr},
      {"a user's entry that is no desktop entry", entry_of("Exec=quorvex-desktop\n"), off, false, off, true, off,
       nullptr},
      {"the user's entry as a link to one that is on", entry_of(mine, true), on, true, on, false, on, nullptr},
      {"the user's entry as a link to one turned off", entry_of(hidden, true), off, false, off, true, off, nullptr},
      {"a link that leads nowhere", entry_of(std::nullopt, true), off, false, off, true, off, nullptr},
      {"a link at the entry's temporary name of old",
       [&](const fs::path& folder, const fs::path& entry) {
         // The entry is absent and entry.tmp is a link to a user file; the checks show enabling
         // neither writes through that link nor removes it.
         entry_of(std::nullopt)(folder, entry);
         write_file(folder / "victim", "the user's own file\n");
         fs::create_symlink("victim", entry.string() + ".tmp");
       },
       off, true, on, true, off,
       [](const fs::path& folder, const fs::path& entry) {
         EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
         EXPECT_EQ(read_file(folder / "victim"), "the user's own file\n");
         EXPECT_EQ(fs::read_symlink(entry.string() + ".tmp"), "victim");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", dir.path().string());
    const fs::path folder = dir.path() / "autostart";
    const fs::path entry = folder / "com.quorvex.desktop.desktop";
    c.plant(folder, entry);
    // When the plant made a plain file in the folder's place, there is nothing to list.
    const auto planted = fs::is_directory(folder) ? files_in(folder) : std::map<std::string, std::string>{};

    EXPECT_EQ(state("com.quorvex.desktop"), c.first);
    const Status enabled = autostart_enable("com.quorvex.desktop", "/opt/q/quorvex-desktop", {});
    EXPECT_EQ(enabled.has_value(), c.enables) << (enabled ? "" : enabled.error());
    EXPECT_EQ(state("com.quorvex.desktop"), c.enabled);
    const Status disabled = autostart_disable("com.quorvex.desktop");
    EXPECT_EQ(disabled.has_value(), c.disables) << (disabled ? "" : disabled.error());
    EXPECT_EQ(state("com.quorvex.desktop"), c.disabled);
    if (!enabled) {
      // Every failed enable must name the autostart folder in its error.
      EXPECT_NE(enabled.error().find(folder.string()), std::string::npos) << enabled.error();
    }

    // Without a custom check, the folder must hold exactly what was planted, or the plain file
    // must be unchanged.
    if (c.left) {
      c.left(folder, entry);
    } else if (fs::is_directory(folder)) {
      EXPECT_EQ(files_in(folder), planted);
    } else {
      EXPECT_EQ(read_file(folder), "not a folder");
    }
  }
}

TEST(Autostart, AnOwnEntryTurnedOffByTheDesktopIsOffAndIsRewrittenWhenTurnedOn) {
  TempDir dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", dir.path().string());
  ASSERT_TRUE(autostart_enable("x", "/old/place/quorvex-desktop", {}));
  const fs::path entry = dir.path() / "autostart" / "x.desktop";
  // What the desktop's start-up settings do to an entry: the same file, one key changed.
  std::string text = read_file(entry);
  // 30 is the length of "X-GNOME-Autostart-enabled=true", so only that key is switched to false.
  text.replace(text.find("X-GNOME-Autostart-enabled=true"), 30, "X-GNOME-Autostart-enabled=false");
  write_file(entry, text);
  EXPECT_EQ(state("x"), std::optional<bool>(false));
  // Turning it on rewrites the program's own entry, so Exec names the new path.
  ASSERT_TRUE(autostart_enable("x", "/new/place/quorvex-desktop", {}));
  EXPECT_EQ(state("x"), std::optional<bool>(true));
  EXPECT_NE(read_file(entry).find("\nExec=/new/place/quorvex-desktop\n"), std::string::npos) << read_file(entry);
  ASSERT_TRUE(autostart_disable("x"));
  EXPECT_FALSE(fs::exists(entry)) << "an entry of this program's is removed";
}

TEST(Autostart, AnAutostartFolderThatCannotBeReadIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any folder";
  TempDir dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", dir.path().string());
  fs::create_directories(dir.path() / "autostart");
  // perms::none makes the folder unreadable and unsearchable even to its owner.
  fs::permissions(dir.path() / "autostart", fs::perms::none);
  EXPECT_EQ(state("x"), std::nullopt);
  EXPECT_FALSE(autostart_enable("x", "/bin/true", {}));
  EXPECT_EQ(state("x"), std::nullopt);
  // Permissions come back so the folder can be inspected; it must be empty, showing the failed
  // enable wrote nothing.
  fs::permissions(dir.path() / "autostart", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir.path() / "autostart"));
}

TEST(ShellOpen, FailuresCarryTheSystemsText) {
  auto status = shell_open("quorvex-no-handler://x");
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
  // An empty target fails before anything is launched.
  EXPECT_FALSE(shell_open(""));
  // A missing path is not a plain folder, so it goes through shell_open, and the error must still
  // name it.
  const auto missing = open_path("/no/such/folder");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("/no/such/folder"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace quorvex::os
