/*
 * Tests the XDG helpers from tables of cases: each case sets one variable through a scoped Env,
 * calls the function, and compares the variable left behind, or the returned path or error text.
 * Env puts every variable it touched back when it goes out of scope, so no case sees what an
 * earlier one set. Scratch gives the runtime-folder test a temporary folder to build real folders,
 * a file and a link in, and removes it afterwards.
 */
#include "framework/gtk/xdg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "framework/gtk/gobject_ptr.h"

namespace quorvex::gtk {
namespace {

namespace fs = std::filesystem;

// Variables set for one scope, put back as they were after it.
class Env {
 public:
  Env& set(const char* name, std::optional<std::string> value) {
    // Only the first set of a name records its value, so the destructor restores what it was
    // before the scope, not an in-between value.
    if (!saved_.contains(name)) {
      const char* was = g_getenv(name);
      saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
    }
    if (value) g_setenv(name, value->c_str(), TRUE);
    else g_unsetenv(name);
    return *this;
  }
  ~Env() {
    // Each name is already in saved_, so set does not change the map while it is being iterated.
    for (const auto& [name, value] : saved_) set(name.c_str(), value);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Unset reads as nullopt, the same form the cases use for "no value".
std::optional<std::string> value_of(const char* name) {
  const char* value = g_getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(Xdg, RelativeFoldersAreForgottenForEveryFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> given, kept;
  };
  // Several cases reuse one variable; each restores it before the next, so they do not stack.
  // "etc/xdg:" holds only a relative and an empty entry, so the variable ends up unset.
  const Case cases[] = {
      {"XDG_DATA_HOME", "data", std::nullopt},
      {"XDG_CACHE_HOME", "./cache", std::nullopt},
      {"XDG_CONFIG_HOME", "", std::nullopt},
      {"XDG_STATE_HOME", "state/here", std::nullopt},
      {"XDG_RUNTIME_DIR", "run", std::nullopt},
      {"XDG_DATA_HOME", "/home/ann/data", "/home/ann/data"},
      {"XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/1000"},
      {"XDG_CACHE_HOME", std::nullopt, std::nullopt},
      // The folder lists keep their absolute entries only.
      {"XDG_DATA_DIRS", "/usr/local/share:share:/usr/share", "/usr/local/share:/usr/share"},
      {"XDG_CONFIG_DIRS", "etc/xdg:", std::nullopt},
      {"XDG_CONFIG_DIRS", "/etc/xdg", "/etc/xdg"},
  };
  for (const Case& c : cases) {
    Env env;
    env.set(c.name, c.given);
    forget_relative_xdg_folders();
    EXPECT_EQ(value_of(c.name), c.kept) << c.name << "=" << c.given.value_or("(unset)");
  }
}

// A folder of its own for one test, removed with what it holds.
struct Scratch {
  fs::path path;
  Scratch() {
    // The XXXXXX is replaced to give a new folder; with a null error pointer a failure is not
    // reported here.
    const CharPtr made(g_dir_make_tmp("quorvex-xdg-XXXXXX", nullptr));
    path = made.get();
  }
  ~Scratch() {
    std::error_code ec;
    // The owner's permissions are set back before removing, so a folder whose mode a case changed
    // can still be listed and emptied; the error_code forms keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
};

TEST(Xdg, TheRuntimeFolderIsUsedOnlyWhenItIsTheUsersOwnWithMode0700) {
  Scratch scratch;
  const fs::path own = scratch.path / "own", open = scratch.path / "open", file = scratch.path / "file",
                 link = scratch.path / "link", others = scratch.path / "others";
  // `others` gets 0700 like `own`, so only its owner can make it fail.
  for (const auto& [folder, mode] : {std::pair{own, 0700}, {open, 0755}, {others, 0700}}) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), mode);
  }
  std::ofstream(file) << "x";
  // The link points at `own`, which passes every other check, so only the link check can reject
  // it.
  fs::create_directory_symlink(own, link);
  // Giving a folder to another user needs privilege; when chown fails the folder stays this user's
  // and the case below expects it to be accepted.
  const bool can_give_away = ::chown(others.c_str(), 65534, 65534) == 0;
  struct Case {
    std::optional<std::string> value;
    std::string why;  // empty when the folder is used
  };
  const Case cases[] = {
      {own.string(), ""},
      {std::nullopt, "XDG_RUNTIME_DIR is not set"},
      {"", "XDG_RUNTIME_DIR is not set"},
      {"run/user", "XDG_RUNTIME_DIR is not an absolute path: run/user"},
      {(scratch.path / "missing").string(), (scratch.path / "missing").string() + ": No such file or directory"},
      {file.string(), file.string() + ": not a folder"},
      {link.string(), link.string() + ": a symbolic link, not a folder"},
      {open.string(), open.string() + ": its mode is 0755, where a folder of this user's alone has 0700"},
      {others.string(), can_give_away ? others.string() + ": not this user's own folder" : ""},
  };
  for (const Case& c : cases) {
    Env env;
    env.set("XDG_RUNTIME_DIR", c.value);
    const Result<fs::path> dir = private_runtime_dir();
    if (c.why.empty()) {
      // ASSERT stops the case here, printing the error text, rather than dereferencing a failed
      // result.
      ASSERT_TRUE(dir) << dir.error();
      // private_folder returns its argument unchanged, so the path equals the variable's text
      // exactly.
      EXPECT_EQ(*dir, fs::path(*c.value));
    } else {
      ASSERT_FALSE(dir) << c.value.value_or("(unset)");
      EXPECT_EQ(dir.error(), c.why);
    }
  }
}

}  // namespace
}  // namespace quorvex::gtk
