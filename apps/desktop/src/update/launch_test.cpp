/*
 * Exercises the hand-over from a saved download to a started installer. On hosts other than
 * Windows, the LaunchInstaller fixture points TMPDIR at a per-test folder, sets SYSTEMROOT and
 * signs each offered download with suite-wide minisign keys. It then checks the program, arguments
 * and files prepare_installer yields for NSIS installers, packages and archives, as well as the
 * refusals and the error of a failed start. HandOver uses the after_check seam to swap the file
 * right after each check in three ways, and expects either the checked bytes to start or the
 * changed-on-disk error. A probe build runs the whole launch in a separate process and, on
 * Windows, compares the arguments the fixture installer recorded.
 */
#include "update/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/text.h"
#include "testing/fixtures.h"
#include "testing/minisign.h"
#include "testing/zip.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

#ifndef _WIN32
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LaunchInstaller : public ::testing::Test {
 protected:
  // The keys are made once for the whole suite and deleted in TearDownTestSuite, in the reverse
  // order of making.
  static void SetUpTestSuite() {
    keys_dir_ = new testing::TempDir;
    keys_ = new testing::MinisignKeys(keys_dir_->path(), "update");
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete keys_dir_;
  }

  // TMPDIR sends every download folder into tmp_, so temp_folders sees exactly those. SYSTEMROOT
  // makes the msiexec path fixed even on a host without it.
  LaunchInstaller() { env_.set("TMPDIR", testing::utf8_of(tmp_.path())).set("SYSTEMROOT", "C:\\Windows"); }

  // The first start argument is not passed on, leaving --hidden and two words. The signature
  // covers `bytes` for version 0.2.40, so a prepare over other bytes fails.
  UpdateOffer offer(const std::string& bytes) const {
    auto u = build_updater(app_context(AssetMap{}), fs::path("/opt/quorvex/quorvex"),
                           {"/opt/quorvex/quorvex", "--hidden", "two words"});
    u->public_key = keys_->public_key();
    return {
        *parse_version("0.2.40"), std::nullopt, std::nullopt, "https://h/q", keys_->sign(bytes, "version:0.2.40"), *u};
  }

  // The bytes as the download leaves them, then handed over.
  Result<PreparedInstaller> prepare(const UpdateOffer& o, std::string_view bytes) {
    auto saved = save_download(o, bytes);
    if (!saved) return std::unexpected(saved.error());
    // The Download lives in the fixture so its folder stays while the test looks inside; resetting
    // it removes the folder.
    download_.emplace(std::move(*saved));
    return prepare_installer(o, *download_);
  }

  // Lists what lies in tmp_, to tell whether a download's folder was removed.
  std::vector<fs::path> temp_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp_.path())) out.push_back(e.path());
    return out;
  }

  static inline testing::TempDir* keys_dir_;
  static inline testing::MinisignKeys* keys_;
  testing::TempDir tmp_;
  testing::ScopedEnv env_;
  std::optional<Download> download_;
};

TEST_F(LaunchInstaller, WritesAnNsisInstallerAndBuildsItsArguments) {
  const std::string bytes = "MZ\x90 installer"s;
  const auto prepared = prepare(offer(bytes), bytes);
  ASSERT_TRUE(prepared) << prepared.error();
  const fs::path folder = download_->folder.path();
  // The folder lies directly in TMPDIR, and the installer gets a generated name carrying the
  // version and ending in .exe.
  EXPECT_EQ(folder.parent_path(), tmp_.path());
  EXPECT_TRUE(folder.filename().string().starts_with("Quorvex-0.2.40-installer")) << folder;
  EXPECT_EQ(prepared->program.parent_path(), folder);
  const std::string name = prepared->program.filename().string();
  EXPECT_TRUE(name.starts_with("Quorvex-0.2.40-updater-") && name.ends_with(".exe")) << name;
  EXPECT_EQ(read_bytes(prepared->program), bytes);
  EXPECT_EQ(prepared->arguments,
            (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--hidden", "\"two words\""}));
}

TEST_F(LaunchInstaller, APackageOrAnArchiveHoldingOneGoesThroughMsiexec) {
  const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package"s;
  struct Case {
    const char* name;
    std::string bytes;
    std::string file;  // the installer's file name; empty: generated
  };
  const Case cases[] = {
      {"package", msi, ""},
      {"archive", testing::make_zip({{"notes.txt", "n", false}, {"Quorvex_0.2.40_x64_en-US.msi", msi, true}}),
       "Quorvex_0.2.40_x64_en-US.msi"},
  };
  for (const Case& c : cases) {
    const auto prepared = prepare(offer(c.bytes), c.bytes);
    ASSERT_TRUE(prepared) << c.name << ": " << prepared.error();
    EXPECT_EQ(prepared->program, fs::path("C:\\Windows") / "System32" / "msiexec.exe") << c.name;
    const auto& args = prepared->arguments;
    ASSERT_EQ(args.size(), 6u) << c.name;
    // args[1] is the package path in quotes; its first and last characters are cut off.
    const fs::path package = fs::path(args[1].substr(1, args[1].size() - 2));
    EXPECT_EQ(args[0], "/i");
    EXPECT_EQ(package.parent_path(), download_->folder.path()) << c.name;
    EXPECT_EQ(fs::directory_iterator(download_->folder.path())->path().extension(), ".msi")
        << c.name << ": an archive is out of the way once unpacked";
    // A downloaded package gets a generated name, so only its .msi extension is checked; an
    // archive's installer keeps its entry name.
    EXPECT_EQ(c.file.empty() ? package.extension() : package.filename(), fs::path(c.file.empty() ? ".msi" : c.file))
        << c.name;
    EXPECT_EQ(read_bytes(package), msi) << c.name;
    // Inside LAUNCHAPPARGS the quotes around two words are doubled.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()),
              (std::vector<std::string>{"/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                                        R"(LAUNCHAPPARGS="--hidden ""two words""")"}))
        << c.name;
  }
}

TEST_F(LaunchInstaller, RefusesWhatIsNoInstaller) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // Each case is signed, so it passes the signature check and fails later. The archive is refused
  // because setup.EXE's extension is not exactly lower case.
  const Case cases[] = {
      {"one byte", "M", "invalid updater binary format"},
      {"empty", "", "invalid updater binary format"},
      {"a script", "#!/bin/sh\n", "invalid updater binary format"},
      {"an archive without installer", testing::make_zip({{"readme.txt", "r", false}, {"setup.EXE", "MZ", false}}),
       "binary for the current target not found in the archive"},
  };
  for (const Case& c : cases) {
    const auto prepared = prepare(offer(c.bytes), c.bytes);
    ASSERT_FALSE(prepared) << c.name;
    EXPECT_EQ(prepared.error(), c.error) << c.name;
    // Dropping the Download must remove its folder, refusal or not.
    download_.reset();
    EXPECT_TRUE(temp_folders().empty()) << c.name << ": the download's folder goes with it";
  }
}

// The file lies in the temporary folder between the download and the hand-over.
TEST_F(LaunchInstaller, ChecksTheSignatureAgainOverTheFileAsItLiesNow) {
  for (const bool legacy : {false, true}) {
    UpdateOffer o = offer("MZ signed");
    // The third argument asks for the legacy signature form, which must also be checked over the
    // file as it lies now.
    if (legacy) o.signature = keys_->sign("MZ signed", "version:0.2.40", true);
    auto saved = save_download(o, "MZ signed");
    ASSERT_TRUE(saved) << saved.error();
    // This result and its hold are dropped at the end of the statement, leaving the file free to
    // be written.
    ASSERT_TRUE(prepare_installer(o, *saved)) << legacy;
    testing::write_file(saved->file, "MZ changed");
    const auto prepared = prepare_installer(o, *saved);
    ASSERT_FALSE(prepared) << legacy;
    EXPECT_EQ(prepared.error(), "The signature verification failed") << legacy;
    fs::remove(saved->file);
    // With the file gone, the error is the system's own text, ending in error number 2.
    EXPECT_TRUE(prepare_installer(o, *saved).error().ends_with("(os error 2)")) << "the system's text";
  }
}

TEST_F(LaunchInstaller, AFailedStartAnswersItsError) {
  const std::string bytes = "MZ installer";
  fs::path started;
  std::string started_args;
  auto download = save_download(offer(bytes), bytes);
  ASSERT_TRUE(download) << download.error();
  const auto launched =
      launch_installer(offer(bytes), *download, {.start = [&](const fs::path& program, const std::string& args) {
                         started = program;
                         started_args = args;
                         return Status(std::unexpected("no application is associated with the installer"));
                       }});
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "no application is associated with the installer");
  // The seam receives the arguments already joined into one line.
  EXPECT_EQ(started_args, R"(/P /UPDATE /R /ARGS --hidden "two words")");
  EXPECT_EQ(started, download->file);
  // Replacing the Download with an error destroys it, and its folder with it.
  download = std::unexpected("gone");
  EXPECT_TRUE(temp_folders().empty()) << "the download goes with the cycle that failed";

  // Linux has no installer to start.
  auto again = save_download(offer(bytes), bytes);
  ASSERT_TRUE(again) << again.error();
  // Without a seam the OS layer's start runs, and on Linux it answers the error below.
  const auto on_linux = launch_installer(offer(bytes), *again);
  ASSERT_FALSE(on_linux);
  EXPECT_EQ(on_linux.error(), "updates are installed only on Windows: the Linux build has no installer to start");
}
#endif

// Another program of the user's swaps the file right after its check: what starts is the file
// that was checked, or nothing starts.
TEST(HandOver, WhatStartsIsWhatWasChecked) {
  const testing::SodiumMinisign keys;
  const std::string installer = "MZ checked installer", other_installer = "MZ other installer";
  const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 checked package"s;
  struct Kind {
    const char* name;
    std::string download, other_download;
    std::string installer;  // what is to start
    int checks;             // an archive's installer is checked again once unpacked
  };
  const Kind kinds[] = {
      {"installer", installer, other_installer, installer, 1},
      {"package", package, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 other package"s, package, 1},
      {"archive", testing::make_zip({{"setup.exe", installer, true}}),
       testing::make_zip({{"setup.exe", other_installer, true}}), installer, 2},
  };
  struct Swap {
    const char* name;
    void (*swap)(const fs::path& file, const std::string& bytes);
  };
  // Three ways another program could replace the file: renaming a new file over it, writing into
  // it, and deleting it and making it again.
  const Swap swaps[] = {
      {"another file moved over it",
       [](const fs::path& file, const std::string& bytes) {
         auto other = file;
         other += ".other";
         testing::write_file(other, bytes);
         std::error_code ec;
         fs::rename(other, file, ec);
         // Clears the .other file when the rename did not take it away.
         fs::remove(other, ec);
       }},
      {"written over", [](const fs::path& file, const std::string& bytes) { testing::write_file(file, bytes); }},
      {"removed and made again",
       [](const fs::path& file, const std::string& bytes) {
         std::error_code ec;
         fs::remove(file, ec);
         testing::write_file(file, bytes);
       }},
  };
  for (const Kind& kind : kinds) {
    for (const Swap& swap : swaps) {
      // `at` picks the check after which the swap happens, so an archive is tried once after its
      // own check and once after its installer's.
      for (int at = 0; at < kind.checks; ++at) {
        const std::string what = std::string(kind.name) + ", " + swap.name + (at ? ", once unpacked" : "");
        // The updater is built for this test binary with no start arguments.
        auto u = build_updater(app_context(AssetMap{}), *os::executable_path(), {});
        ASSERT_TRUE(u) << u.error();
        u->public_key = keys.public_key();
        const UpdateOffer offer{*parse_version("0.2.40"),
                                std::nullopt,
                                std::nullopt,
                                "https://h/q",
                                keys.sign(kind.download, "version:0.2.40"),
                                *u};
        auto download = save_download(offer, kind.download);
        ASSERT_TRUE(download) << download.error();
        int check = 0;
        std::optional<std::string> started;
        const LaunchSeams seams{
            .start = [&](const fs::path& program, const std::string& args) -> Status {
              fs::path file = program;
              // For msiexec the file to read is the package, taken from between the first pair of
              // quotes in the joined arguments.
              if (const auto quote = args.find('"'); program.filename() == "msiexec.exe")
                file = testing::path_from_test(args.substr(quote + 1, args.find('"', quote + 1) - quote - 1));
              // The bytes are read at the moment of starting; the outcome is judged by them.
              started = testing::read_file(file);
              return std::unexpected("stopped by the test");
            },
            .after_check =
                [&](const fs::path& checked) {
                  // After the first check the file is swapped for the other download; after the
                  // unpacked installer's check it is swapped for the other installer.
                  if (check++ == at) swap.swap(checked, at == 0 ? kind.other_download : other_installer);
                },
        };
        const auto launched = launch_installer(offer, *download, seams);
        ASSERT_FALSE(launched) << what;
        // Either the checked bytes reached the start, or the change was caught before it.
        if (started) EXPECT_EQ(*started, kind.installer) << what;
        else EXPECT_EQ(launched.error(), "the update changed on disk after its signature check") << what;
#ifdef _WIN32
        EXPECT_TRUE(started) << what << ": nobody can change the file while it is held";
#endif
      }
    }
  }
}

#ifdef _WIN32
TEST(StartInstaller, AProgramTheShellCannotFindGivesTheSystemsText) {
  testing::TempDir dir;
  // Under a folder that does not exist, either error number 2 or 3 is accepted.
  const auto started = os::start_installer(dir.path() / "missing" / "setup.exe", "/P /UPDATE");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().ends_with("(os error 2)") || started.error().ends_with("(os error 3)"))
      << started.error();
}
#endif

#ifdef QUORVEX_LAUNCH_PROBE
// The whole hand-over in a process of its own: a fixture installer, signed with the build's update
// key, started through the shell; on Windows it records the arguments it receives.
TEST(LaunchProbe, StartsTheInstallerWithExactlyTheExpectedArgumentsAndExitsZero) {
  testing::TempDir dir;
  const fs::path record = dir.path() / "installer-args.txt";
  testing::ScopedEnv env;
  // The fixture installer writes the arguments it receives to the file named by QFIX_RECORD.
  env.set("QFIX_RECORD", testing::utf8_of(record));
  // The empty string, a blank, a slash, inner quotes and a trailing backslash must all arrive
  // unchanged.
  const std::vector<std::string> passed_on{"--hidden", "", "two words", "a/b", R"(say "hi")", R"(C:\my dir\)"};
  std::vector<std::string> args{QUORVEX_FIXTURE_INSTALLER, QUORVEX_FIXTURE_INSTALLER_SIG, QUORVEX_FIXTURE_UPDATE_KEY,
                                "0.2.40"};
  args.insert(args.end(), passed_on.begin(), passed_on.end());
  // The probe gets the installer, its signature, the update key and the version, then the
  // arguments to pass on.
  const auto r = os::run_process(QUORVEX_LAUNCH_PROBE, args);
  ASSERT_TRUE(r) << r.error().text;
#ifdef _WIN32
  EXPECT_EQ(r->exit_code, 0) << r->err;
  // The shell starts the installer on its own; wait for its record.
  for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto runs = testing::recorded_runs(record);
  // Exactly one recorded run: the installer was started once.
  ASSERT_EQ(runs.size(), 1u);
  std::vector<std::string> expected{"/P", "/UPDATE", "/R", "/ARGS"};
  expected.insert(expected.end(), passed_on.begin(), passed_on.end());
  EXPECT_EQ(runs[0], expected);
#else
  // Here the fixture is a Linux program, which is no installer.
  EXPECT_EQ(r->exit_code, 1);
  EXPECT_EQ(r->err, "invalid updater binary format\n");
  EXPECT_FALSE(fs::exists(record));
#endif

  // Another version than the signed one is refused before anything starts.
  args[3] = "0.2.41";
  const auto refused = os::run_process(QUORVEX_LAUNCH_PROBE, args);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->exit_code, 1);
  EXPECT_TRUE(refused->err.starts_with("The update was signed for version 0.2.40 but")) << refused->err;
}
#endif

}  // namespace
}  // namespace quorvex
