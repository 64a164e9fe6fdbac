/*
 * Tests the fallback's pieces without any bus or socket: round trips and rejections of the
 * hand-over encoding, and how `instance_folder` chooses and checks its folder under different
 * XDG_RUNTIME_DIR values and an existing folder with a wrong mode or a link.
 */
#include "framework/gtk/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/fixtures.h"

namespace quorvex::gtk {
namespace {

TEST(HandOverMessage, CarriesTheFolderAndEveryArgument) {
  // Covers no arguments, one argument, and an empty argument, a space and non-ASCII bytes.
  const std::vector<std::vector<std::string>> arg_lists = {{}, {"quorvex"}, {"quorvex", "", "a b", "ünï"}};
  for (const auto& args : arg_lists) {
    const auto decoded = decode_hand_over(encode_hand_over(args, "/home/me"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, args);
    EXPECT_EQ(decoded->second, "/home/me");
  }
}

TEST(HandOverMessage, RejectsWhatIsNotOne) {
  EXPECT_FALSE(decode_hand_over(""));
  EXPECT_FALSE(decode_hand_over("no terminator"));
  // The trailing "arg" lacks its NUL, so the whole message is refused.
  EXPECT_FALSE(decode_hand_over(std::string("/cwd\0arg", 8)));
  const auto only_cwd = decode_hand_over(std::string("\0", 1));
  ASSERT_TRUE(only_cwd);
  EXPECT_TRUE(only_cwd->first.empty());
  EXPECT_EQ(only_cwd->second, "");
}

namespace fs = std::filesystem;

// `lstat` does not follow links, and the mask keeps the permission, setuid and sticky bits; -1
// means the path is missing.
int mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(InstanceFolder, IsTheRuntimeFolderWhenPrivateElseOneOfTheUsersAloneUnderTheCache) {
  testing::TempDir tmp;
  const fs::path own = tmp.path() / "own", shared = tmp.path() / "shared", cache = tmp.path() / "cache";
  const fs::path fallback = cache / "com.quorvex.test-instance";
  for (const auto& [folder, mode] : {std::pair{own, 0700}, {shared, 01777}}) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), mode);
  }
  // Only the 0700 folder is accepted; the sticky world-writable folder, an unset variable and a
  // relative path all fall back to the folder under the cache.
  const std::optional<std::string> runtimes[] = {own.string(), shared.string(), std::nullopt, "run/user"};
  for (const auto& runtime : runtimes) {
    testing::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", runtime);
    const Result<fs::path> dir = instance_folder("com.quorvex.test", cache);
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, runtime == own.string() ? own : fallback) << runtime.value_or("(unset)");
    // The fallback folder is created with 0700 on the first pass and then found again on later
    // ones.
    EXPECT_EQ(mode_of(*dir), 0700);
  }
}

TEST(InstanceFolder, SaysWhyWhenTheFolderUnderTheCacheIsNotTheUsersAlone) {
  testing::TempDir tmp;
  const fs::path cache = tmp.path() / "cache", elsewhere = tmp.path() / "elsewhere";
  const fs::path fallback = cache / "com.quorvex.test-instance";
  fs::create_directories(cache);
  fs::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  testing::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  const std::string why = "no folder of this user's alone for the instance lock: XDG_RUNTIME_DIR is not set; ";

  fs::create_directory(fallback);
  ::chmod(fallback.c_str(), 0755);
  Result<fs::path> dir = instance_folder("com.quorvex.test", cache);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), why + fallback.string() + ": its mode is 0755, where a folder of this user's alone has 0700");
  EXPECT_EQ(mode_of(fallback), 0755);

  fs::remove(fallback);
  // A link to a 0700 folder is still refused, since another user could have planted the link.
  fs::create_directory_symlink(elsewhere, fallback);
  dir = instance_folder("com.quorvex.test", cache);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), why + fallback.string() + ": a symbolic link, not a folder");
}

}  // namespace
}  // namespace quorvex::gtk
