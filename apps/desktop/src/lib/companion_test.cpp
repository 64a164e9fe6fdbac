/*
 * Tests how the companion program is found, started and read, using a fixture program whose
 * output, error text, exit code, delay and argument record are set through QFIX_ environment
 * variables. Each test builds an Installed value first. That places the fixture under LOCALAPPDATA
 * and clears the other variables, so later env.set calls change only what the test needs. The
 * expected CompanionAnswer values show the reading rule. On exit 0 the trimmed output is the
 * answer. Otherwise the trimmed error text, less a leading "quorvex: ", is the error.
 */
#include "lib/companion.h"

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "testing/fixtures.h"

namespace quorvex {
namespace {

using testing::hex;
using testing::ScopedEnv;
using testing::TempDir;

// A fixture companion in LOCALAPPDATA's quorvex folder, and an empty search path.
struct Installed {
  TempDir dir;
  ScopedEnv env;
  std::filesystem::path exe;
  Installed() {
    // The returned path is what find_companion_exe must give while LOCALAPPDATA points at this
    // temporary folder.
    exe = testing::install_fixture(dir.path() / "local" / "quorvex", "quorvex");
    // PATH names a folder that holds no companion, so a bare-name lookup finds nothing unless a
    // test installs a copy and repoints PATH.
    env.set("LOCALAPPDATA", testing::path_of(dir.path() / "local"))
        .set("PATH", testing::path_of(dir.path() / "empty"))
        .set("QFIX_OUT", std::nullopt)
        .set("QFIX_ERR", std::nullopt)
        .set("QFIX_EXIT", std::nullopt)
        .set("QFIX_RECORD", std::nullopt)
        .set("QFIX_SLEEP_MS", std::nullopt);
  }
};

TEST(Companion, FoundUnderLocalAppDataElseByBareName) {
  Installed installed;
  EXPECT_EQ(find_companion_exe(), installed.exe);
  // With LOCALAPPDATA pointing where no companion sits, the lookup falls back to the bare name,
  // left for the search path to resolve.
  installed.env.set("LOCALAPPDATA", testing::path_of(installed.dir.path() / "elsewhere"));
  EXPECT_EQ(find_companion_exe(), std::filesystem::path("quorvex"));
#ifdef _WIN32
  // On Windows an unset LOCALAPPDATA also gives the bare name.
  installed.env.set("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(find_companion_exe(), std::filesystem::path("quorvex"));
#endif
}

TEST(Companion, TheInstalledProgramWinsOverOneOnTheSearchPath) {
  Installed installed;
  testing::install_fixture(installed.dir.path() / "bin", "quorvex");
  installed.env.set("PATH", testing::path_of(installed.dir.path() / "bin"))
      .set("QFIX_RECORD", testing::path_of(installed.dir.path() / "runs"));
  // With both copies present the run succeeds with the empty output the fixture gives when
  // QFIX_OUT is unset. The lookup still names the installed copy.
  EXPECT_EQ(run_companion_process({"access", "--json"}), CompanionAnswer(""));
  EXPECT_EQ(find_companion_exe(), installed.exe);
  // Without the installed copy, the one on the search path answers.
  std::filesystem::remove(installed.exe);
  installed.env.set("QFIX_OUT", hex("from path"));
  EXPECT_EQ(run_companion_process({"access"}), CompanionAnswer("from path"));
}

// Traced cases: "quorvex:  two blanks\n" loses only the prefix with its one blank, leaving " two
// blanks". "quorvex: " trims to "quorvex:", which no longer has the prefix and stays whole. The
// prefix is case-sensitive. A failing exit with no error text gives an empty error, and its output
// is dropped. A 0xFF byte that is not UTF-8 becomes U+FFFD.
TEST(Companion, OutcomesBecomeAnswers) {
  Installed installed;
  struct Case {
    std::string out, err;
    int code;
    CompanionAnswer answer;
  } cases[] = {
      {"  {\"remote_prompts\":true}\r\n", "ignored", 0, CompanionAnswer("{\"remote_prompts\":true}")},
      {"", "", 0, CompanionAnswer("")},
      {"", "quorvex: config is locked\n", 2, std::unexpected("config is locked")},
      {"", "quorvex:  two blanks\n", 2, std::unexpected(" two blanks")},
      {"", "quorvex: ", 2, std::unexpected("quorvex:")},
      {"", "Quorvex: capital\n", 2, std::unexpected("Quorvex: capital")},
      {"output is not used", "", 1, std::unexpected("")},
      {"bad \xff byte", "", 0, CompanionAnswer("bad \xEF\xBF\xBD byte")},
  };
  for (const auto& c : cases) {
    installed.env.set("QFIX_OUT", hex(c.out)).set("QFIX_ERR", hex(c.err)).set("QFIX_EXIT", std::to_string(c.code));
    EXPECT_EQ(run_companion_process({"x"}), c.answer) << c.out << " / " << c.err;
  }
}

TEST(Companion, MissingProgramAndArgumentsPassedWhole) {
  Installed installed;
  const auto runs = installed.dir.path() / "runs";
  installed.env.set("QFIX_RECORD", testing::path_of(runs));
  // A quote, blanks and a trailing backslash must reach the program as one unchanged argument,
  // which the fixture's record confirms.
  const std::vector<std::string> args = {"config", "remove", "remote-folder", "C:\\My \"Work\" Folder\\"};
  EXPECT_TRUE(run_companion_process(args).has_value());
  EXPECT_EQ(testing::recorded_runs(runs), std::vector<std::vector<std::string>>{args});

  std::filesystem::remove(installed.exe);
  // Once the program is gone the lookup falls back to the bare name, the empty search path finds
  // nothing, and the answer is the not-installed text.
  EXPECT_EQ(run_companion_process({"access"}), CompanionAnswer(std::unexpected(std::string(not_installed_text))));
}

#ifndef _WIN32
// The program's own folder may hold a program named like the companion (this program, in an
// installed build): it is never started as the companion.
TEST(Companion, OnlyTheSearchPathIsSearchedForTheBareName) {
  Installed installed;
  // The installed copy is removed so only the bare-name lookup remains.
  std::filesystem::remove(installed.exe);
  const auto own_folder = os::executable_path()->parent_path();
  const auto impostor = testing::install_fixture(own_folder, "quorvex");
  // Deletes the copy placed beside the test program on every exit from the test body.
  struct Removed {
    std::filesystem::path p;
    ~Removed() { std::filesystem::remove(p); }
  } removed{impostor};
  installed.env.set("QFIX_OUT", hex("impostor"));
  // Although a program of that name sits in the running program's folder, the answer is the
  // not-installed text, not "impostor".
  EXPECT_EQ(run_companion_process({"access"}), CompanionAnswer(std::unexpected(std::string(not_installed_text))));
  testing::install_fixture(installed.dir.path() / "bin", "quorvex");
  installed.env.set("PATH", testing::path_of(installed.dir.path() / "bin")).set("QFIX_OUT", hex("from path"));
  EXPECT_EQ(run_companion_process({"access"}), CompanionAnswer("from path"));
}
#endif

TEST(Companion, ARunPastItsTimeLimitIsEndedWithAClearError) {
  Installed installed;
  // The fixture sleeps a minute, far past the 300 ms limit, so the run is ended and answers with
  // the timed-out text.
  installed.env.set("QFIX_SLEEP_MS", "60000");
  EXPECT_EQ(run_companion_process({"access"}, std::chrono::milliseconds(300)),
            CompanionAnswer(std::unexpected(std::string(timed_out_text))));
  installed.env.set("QFIX_SLEEP_MS", std::nullopt).set("QFIX_OUT", hex("quick"));
  // Without the delay, the same call with a 30 s limit answers normally: the earlier timed-out run
  // leaves later runs unaffected.
  EXPECT_EQ(run_companion_process({"access"}, std::chrono::milliseconds(30000)), CompanionAnswer("quick"));
}

TEST(Companion, CliRunsOnTheBlockingPool) {
  Installed installed;
  installed.env.set("QFIX_OUT", hex("ok\n"));
  Runtime rt(1, 2);
  // block_on drives the coroutine to its end on the runtime, and the trailing newline of "ok\n" is
  // trimmed from the answer.
  const auto answer = rt.block_on<CompanionAnswer>([&]() -> asio::awaitable<CompanionAnswer> {
    std::vector<std::string> args{"access", "--json"};
    co_return co_await run_companion_cli(rt, std::move(args));
  });
  EXPECT_EQ(answer, CompanionAnswer("ok"));
}

}  // namespace
}  // namespace quorvex
