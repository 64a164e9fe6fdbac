/*
 * Tests against the live system: the roaming folder lookup, autostart entries under the current
 * user's Run key, and the error text shell_open and open_path give for missing paths.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "os/os.h"
#include "os/win32/wide.h"

namespace quorvex::os {
namespace {

std::optional<std::wstring> run_value(const std::wstring& name) {
  wchar_t buffer[1024];
  // RegGetValueW takes the size in bytes, not characters; a value of another type, or a missing
  // one, gives nothing.
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(), RRF_RT_REG_SZ,
                   nullptr, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buffer);
}

TEST(RoamingAppData, IsTheRoamingKnownFolder) {
  auto path = roaming_app_data();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(*path));
  EXPECT_EQ(path->filename(), "Roaming") << path->string();
}

TEST(Autostart, RunValueStartsTheQuotedExecutableWithoutArguments) {
  // The process id keeps entries from runs side by side apart.
  const std::string name = "QuorvexTest" + std::to_string(GetCurrentProcessId());
  // Clears anything an earlier run left behind before checking the starting state.
  ASSERT_TRUE(autostart_disable(name));
  ASSERT_EQ(autostart_enabled(name), Result<bool>(false));

  ASSERT_TRUE(autostart_enable(name, "C:\\Program Files\\Quorvex\\quorvex.exe", {}));
  EXPECT_EQ(autostart_enabled(name), Result<bool>(true));
  // The path, spaces and all, is written quoted and with nothing after it.
  EXPECT_EQ(run_value(win32::widen(name)), std::wstring(L"\"C:\\Program Files\\Quorvex\\quorvex.exe\""));

  ASSERT_TRUE(autostart_disable(name));
  EXPECT_EQ(autostart_enabled(name), Result<bool>(false));
  EXPECT_FALSE(run_value(win32::widen(name)));
  EXPECT_TRUE(autostart_disable(name)) << "disabling twice is no error";
}

TEST(ShellOpen, ReportsTheSystemErrorForAMissingFile) {
  auto status = shell_open("C:\\no\\such\\file-quorvex.txt");
  ASSERT_FALSE(status);
  // Both errors must carry the system's error number, which error_text marks this way.
  EXPECT_NE(status.error().find("(os error "), std::string::npos) << status.error();
  const auto missing = open_path("C:\\no\\such\\folder-quorvex");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("(os error "), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace quorvex::os
