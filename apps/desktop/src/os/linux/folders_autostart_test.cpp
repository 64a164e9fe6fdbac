#include <gtest/gtest.h>

#include <fstream>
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

TEST(Autostart, EnableWritesAnEntryWithoutArgumentsAndDisableRemovesIt) {
  TempDir dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", dir.path().string());
  const fs::path entry = dir.path() / "autostart" / "com.quorvex.desktop.desktop";

  ASSERT_EQ(autostart_enabled("com.quorvex.desktop"), Result<bool>(false));
  ASSERT_TRUE(autostart_enable("com.quorvex.desktop", "/opt/quorvex/quorvex", {}));
  EXPECT_EQ(autostart_enabled("com.quorvex.desktop"), Result<bool>(true));
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/opt/quorvex/quorvex\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

  ASSERT_TRUE(autostart_disable("com.quorvex.desktop"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(autostart_enabled("com.quorvex.desktop"), Result<bool>(false));
  EXPECT_TRUE(autostart_disable("com.quorvex.desktop")) << "disabling twice is no error";
}

TEST(Autostart, ReadAndWriteFailuresAreErrors) {
  TempDir dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", dir.path().string());
  // A file where the autostart folder belongs makes every access fail, even for root.
  std::ofstream(dir.path() / "autostart") << "not a folder";
  auto enabled = autostart_enabled("x");
  ASSERT_FALSE(enabled);
  EXPECT_NE(enabled.error().find("autostart/x.desktop"), std::string::npos) << enabled.error();
  EXPECT_FALSE(autostart_enable("x", "/bin/true", {}));
  EXPECT_FALSE(autostart_disable("x"));
}

TEST(ShellOpen, FailuresCarryTheSystemsText) {
  auto status = shell_open("quorvex-no-handler://x");
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
  EXPECT_FALSE(shell_open(""));
  const auto missing = open_path("/no/such/folder");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("/no/such/folder"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace quorvex::os
