/*
 * Tests the pure helpers behind the installer hand-over. They cover telling a download's kind from
 * its first bytes, quoting passed-on start arguments for an NSIS command line and as a Windows
 * Installer property, and the mode switches. They also cover where msiexec.exe is looked for and
 * unpacking a ZIP archive into a folder, including refusing entries that would leave it and
 * passing on the system's error text when a needed folder cannot be made.
 */
#include "update/installer.h"
#include "update/launch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/fixtures.h"
#include "testing/zip.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(InstallerKind, FollowsTheLeadingBytes) {
  struct Case {
    std::string bytes;
    InstallerKind kind;
  };
  // The cases fix what counts. A ZIP signature counts at the very start in three forms, but after
  // a leading "PK00" only in its first form. Two bytes are enough for an NSIS installer. A package
  // signature one byte short, or any shorter prefix of a signature, is unknown.
  const Case cases[] = {
      {"PK\x03\x04rest"s, InstallerKind::zip},
      {"PK\x05\x06"s, InstallerKind::zip},
      {"PK\x07\x08"s, InstallerKind::zip},
      {"PK00PK\x03\x04"s, InstallerKind::zip},
      {"PK00PK\x05\x06"s, InstallerKind::unknown},
      {"MZ\x90\x00"s, InstallerKind::nsis},
      {"MZ"s, InstallerKind::nsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package"s, InstallerKind::msi},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"s, InstallerKind::unknown},
      {"M"s, InstallerKind::unknown},
      {""s, InstallerKind::unknown},
      {"PK"s, InstallerKind::unknown},
      {"#!/bin/sh\n"s, InstallerKind::unknown},
  };
  // testing::hex prints the failing case's bytes, since most of them are unprintable.
  for (const Case& c : cases) EXPECT_EQ(installer_kind(c.bytes), c.kind) << testing::hex(c.bytes);
}

// Each start argument list with the two forms it must take: the NSIS arguments after the fixed
// switches, and the text that goes inside LAUNCHAPPARGS.
struct ArgsCase {
  std::vector<std::string> start;  // passed-on start arguments
  std::vector<std::string> nsis;   // after /P /UPDATE /R /ARGS
  std::string launch_app_args;     // the value of LAUNCHAPPARGS="..."
};

const ArgsCase args_cases[] = {
    {{}, {}, ""},
    {{"--hidden"}, {"--hidden"}, "--hidden"},
    {{"two words"}, {R"("two words")"}, R"(""two words"")"},
    {{"a/b"}, {R"("a/b")"}, "a/b"},
    {{""}, {R"("")"}, R"("""")"},
    {{R"(say "hi")"}, {R"("say \"hi\"")"}, R"(""say """"hi"""""")"},
    {{R"(quote"inside)"}, {R"(quote\"inside)"}, R"(""quote""""inside"")"},
    {{R"(C:\dir\)"}, {R"(C:\dir\)"}, R"(C:\dir\)"},
    {{R"(C:\my dir\)"}, {R"("C:\my dir\\")"}, R"(""C:\my dir\"")"},
    {{R"(back\"slash)"}, {R"(back\\\"slash)"}, R"(""back\""""slash"")"},
    {{"--name=two words"}, {R"("--name=two words")"}, R"(--name=""two words"")"},
    {{"--flag", "x y", "tab\there"}, {"--flag", R"("x y")", "\"tab\there\""}, R"(--flag ""x y"" tab	here)"},
};

TEST(InstallerArguments, NsisPassesOnTheStartArgumentsQuoted) {
  for (const ArgsCase& c : args_cases) {
    // Passive mode with a relaunch puts these four switches ahead of the passed-on arguments.
    std::vector<std::string> expected{"/P", "/UPDATE", "/R", "/ARGS"};
    expected.insert(expected.end(), c.nsis.begin(), c.nsis.end());
    EXPECT_EQ(nsis_arguments(InstallMode::passive, true, c.start), expected) << ::testing::PrintToString(c.start);
  }
}

TEST(InstallerArguments, MsiexecEscapesTheStartArgumentsAsAProperty) {
  const fs::path package = testing::path_from_test("C:/Temp/Quorvex-0.2.40-installer-1/Quorvex 0.2.40.msi");
  const auto u8 = package.u8string();
  // The package comes back wrapped in quotes in its UTF-8 form, since its path holds blanks.
  const std::string quoted = "\"" + std::string(u8.begin(), u8.end()) + "\"";
  for (const ArgsCase& c : args_cases) {
    const std::vector<std::string> expected{"/i",
                                            quoted,
                                            "/passive",
                                            "/promptrestart",
                                            "AUTOLAUNCHAPP=True",
                                            "LAUNCHAPPARGS=\"" + c.launch_app_args + "\""};
    EXPECT_EQ(msi_arguments(package, InstallMode::passive, true, c.start), expected)
        << ::testing::PrintToString(c.start);
  }
  // With nothing passed on, the property is still given, as an empty quoted value.
  EXPECT_EQ(msi_arguments(package, InstallMode::passive, true, {}).back(), R"(LAUNCHAPPARGS="")");
}

TEST(InstallerArguments, TheModeSwitches) {
  EXPECT_EQ(nsis_arguments(InstallMode::quiet, true, {"a"}),
            (std::vector<std::string>{"/S", "/UPDATE", "/R", "/ARGS", "a"}));
  // Basic UI has no mode switch and no /R, yet keeps /ARGS; without a relaunch nothing is passed
  // on at all.
  EXPECT_EQ(nsis_arguments(InstallMode::basic_ui, true, {"a"}), (std::vector<std::string>{"/UPDATE", "/ARGS", "a"}));
  EXPECT_EQ(nsis_arguments(InstallMode::passive, false, {"a"}), (std::vector<std::string>{"/P", "/UPDATE"}));
  // Index 2 is the mode switch, after /i and the quoted package.
  EXPECT_EQ(msi_arguments("p.msi", InstallMode::quiet, false, {})[2], "/quiet");
  EXPECT_EQ(msi_arguments("p.msi", InstallMode::basic_ui, false, {}),
            (std::vector<std::string>{"/i", "\"p.msi\"", "/qb+", "/promptrestart"}));
}

TEST(MsiexecPath, UnderSystemRootOrTheBareName) {
  EXPECT_EQ(msiexec_path(std::nullopt), fs::path("msiexec.exe"));
  EXPECT_EQ(msiexec_path("C:\\Windows"), fs::path("C:\\Windows") / "System32" / "msiexec.exe");
}

TEST(UnpackZip, StoredAndDeflatedEntriesAndTheFirstInstaller) {
  testing::TempDir dir;
  // The third field chooses deflate; the 5000-byte entry checks that a larger deflated body comes
  // out whole.
  const std::string archive = testing::make_zip({{"readme.txt", "read me", false},
                                                 {"sub/inner.exe", "MZ inner", true},
                                                 {"Quorvex.MSI", "upper case", false},
                                                 {"Quorvex_0.2.40_x64.msi", std::string(5000, 'x'), true}});
  ASSERT_TRUE(unpack_zip(archive, dir.path()));
  std::ifstream in(dir.path() / "Quorvex_0.2.40_x64.msi", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(5000, 'x'));
  EXPECT_TRUE(fs::exists(dir.path() / "sub" / "inner.exe"));
  EXPECT_EQ(find_installer(dir.path()), dir.path() / "Quorvex_0.2.40_x64.msi")
      << "only a file directly in the folder, with the extension in lower case";
}

TEST(UnpackZip, RefusesEntriesThatLeaveTheFolderAndBrokenArchives) {
  testing::TempDir dir;
  // Each name escapes the folder in its own way: parent steps, an absolute path, a parent step
  // after a subfolder, a drive-relative name, and backslash separators.
  for (const char* name : {"../evil.exe", "/abs.exe", "a/../../evil.exe", "C:evil.exe", "a\\..\\evil.exe"}) {
    const auto unpacked = unpack_zip(testing::make_zip({{name, "MZ", false}}), dir.path() / "out");
    EXPECT_FALSE(unpacked) << name;
  }
  // None of the refused entries was written beside the output folder.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.exe"));
  const std::string good = testing::make_zip({{"a.exe", "MZ", true}});
  // An archive cut short and one holding nothing but a signature are both refused.
  EXPECT_FALSE(unpack_zip(good.substr(0, good.size() - 10), dir.path() / "cut"));
  EXPECT_FALSE(unpack_zip("PK\x03\x04"s, dir.path() / "tiny"));
  EXPECT_EQ(find_installer(dir.path() / "missing"), std::nullopt);

  // A folder the archive needs where a file lies: the system says why.
  fs::create_directories(dir.path() / "blocked");
  // A file named sub lies where the folder that sub/a.exe needs would go.
  std::ofstream(dir.path() / "blocked" / "sub") << "a file";
  const auto blocked = unpack_zip(testing::make_zip({{"sub/a.exe", "MZ", false}}), dir.path() / "blocked");
  ASSERT_FALSE(blocked);
#ifdef _WIN32
  // On Windows only the ending, the error number, is checked.
  EXPECT_TRUE(blocked.error().ends_with("(os error 183)")) << blocked.error();
#else
  EXPECT_EQ(blocked.error(), "File exists (os error 17)");
#endif
}

}  // namespace
}  // namespace quorvex
