/*
 * Tests run_process and the environment lookups using a fixture program built beside the test
 * binary, which the tests drive through command-line flags. The flags make it echo its arguments,
 * write given bytes to either output, exit with a code, report its input, flood its outputs, or
 * leave a sleeper running that holds its outputs until a release file appears. Bytes for it are
 * passed through testing::hex, so binary content needs no NUL in an argument. Linux-only cases
 * cover search-path rules, ending a process group at its time limit, and the XDG folder fallbacks.
 * The remaining cases check that environment values come back exactly as stored.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "os/os.h"
#include "testing/fixtures.h"

namespace quorvex::os {
namespace {

using testing::hex;

// Built beside the test program; started by its full path, except where the lookup is what is tested.
const std::filesystem::path fixture = executable_path()->parent_path() / program_file_name("quorvex_fixture");
// Used only by the bare-name lookup test, which runs on Linux alone, so no program suffix is
// added.
const char* fixture_name = "quorvex_fixture";
// The fixture is already a full path, so beside_executable only matters where a bare name is
// given; there is no time limit.
const RunOptions beside{.beside_executable = true, .time_limit = std::nullopt};

TEST(Process, EachArgumentArrivesWholeAndUnchanged) {
  // The arguments cover blanks, quotes, a trailing backslash, backslashes before a quote, an empty
  // argument, a tab, URL characters and non-ASCII text. A split, merged or dropped argument
  // changes the bracketed echo.
  const std::vector<std::string> args = {"--args", "two words", "say \"hi\"", "C:\\dir with space\\",
                                         "",       "a\\\\\"b",  "tab\tin",    "claude://code/x?y=1&z=2",
                                         "ünïcödé"};
  const auto r = run_process(fixture, args, beside);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  std::string expected;
  // For example, {"a", "b c", ""} gives "[a][b c][]"; the empty argument must show as "[]" rather
  // than vanish.
  for (const auto& a : args) expected += "[" + a + "]";
  EXPECT_EQ(r->out, expected);
  EXPECT_EQ(r->exit_code, 0);
}

TEST(Process, CapturesBothOutputsAndTheExitCode) {
  // The cases are CRLF and leading blanks kept verbatim, error output alone with code 2, output
  // with no newline, nothing at all, and bytes holding NUL and 0xFF with a one-byte error output.
  struct Case {
    std::string out, err;
    int code;
  } cases[] = {{"  {\"a\":1}\r\n", "", 0},
               {"", "quorvex: no access\n", 2},
               {"out only", "", 1},
               {"", "", 0},
               {std::string("bin\0\xff", 5), "e", 3}};
  for (const auto& c : cases) {
    // Each expected byte string is passed hex-encoded, because an argument holding a NUL fails the
    // run.
    const auto r =
        run_process(fixture, {"--out", hex(c.out), "--err", hex(c.err), "--exit", std::to_string(c.code)}, beside);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(r->err, c.err);
    EXPECT_EQ(r->exit_code, c.code);
  }
}

TEST(Process, StandardInputIsEmptyAndLargeOutputsDoNotStall) {
  // "stdin:0" shows that the child found its standard input empty, as it is when read from the
  // null device.
  const auto in = run_process(fixture, {"--stdin"}, beside);
  ASSERT_TRUE(in.has_value()) << in.error().text;
  EXPECT_EQ(in->out, "stdin:0");
  // One MiB on each output is far more than a pipe buffer holds. A reader that drained one pipe to
  // its end before the other would leave the child blocked on the second. Both sizes matching
  // shows that both pipes were read together.
  const auto flood = run_process(fixture, {"--flood", "1048576"}, beside);
  ASSERT_TRUE(flood.has_value()) << flood.error().text;
  EXPECT_EQ(flood->out.size(), 1048576u);
  EXPECT_EQ(flood->err.size(), 1048576u);
}

TEST(Process, AMissingProgramIsReportedAsNotFound) {
  // The first is a bare name absent from the search path; the second is a full path whose folder
  // is missing. Both must set not_found and carry the "(os error N)" text.
  for (const std::filesystem::path& p :
       {std::filesystem::path("quorvex-no-such-program-here"),
        std::filesystem::temp_directory_path() / "no-such-folder" / "quorvex-missing.exe"}) {
    const auto r = run_process(p, {});
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_TRUE(r.error().not_found) << p << ": " << r.error().text;
    EXPECT_NE(r.error().text.find("(os error "), std::string::npos) << r.error().text;
  }
}

TEST(Process, AFileThatIsNoProgramIsAnotherFailure) {
  // This file exists but holds only text, so starting it must fail for some reason other than
  // absence.
  const auto file = std::filesystem::temp_directory_path() / "quorvex-not-a-program.exe";
  { std::ofstream(file) << "just text\n"; }
  const auto r = run_process(file, {});
  // The file is removed before the assertions, so an assertion that returns early still leaves no
  // file behind.
  std::filesystem::remove(file);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().not_found) << r.error().text;
  EXPECT_NE(r.error().text.find("(os error "), std::string::npos) << r.error().text;
  // A folder given as the program must fail as well; only the failure is checked, not its kind.
  EXPECT_FALSE(run_process(std::filesystem::temp_directory_path(), {}).has_value()) << "a folder is no program";
}

TEST(Process, AnArgumentWithANulByteIsRefusedNotCut) {
  // Cut at the NUL, the argument would arrive as "a"; instead the whole run must be refused, and
  // not reported as a missing program.
  const auto r = run_process(fixture, {"--args", std::string("a\0b", 3)}, beside);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().not_found);
}

// A child that ends at once but leaves a program running that holds its outputs: the run answers
// with what the child wrote and leaves that program alone. A child that does not end is stopped at
// its time limit together with what it started.
TEST(Process, WhatAChildLeavesRunningNeitherHoldsTheRunNorEndsWithIt) {
  testing::TempDir dir;
  const auto release = dir.path() / "release";
  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::optional<std::chrono::milliseconds> limit;
  } cases[] = {
      {"no limit", {"--out", hex("first "), "--err", hex("note")}, std::nullopt},
      {"within its limit", {"--out", hex("first "), "--err", hex("note")}, std::chrono::minutes(2)},
      // Long enough for the child to start its sleeper on a busy machine (under wine, seconds).
      {"hangs past its limit", {"--wait-for", testing::utf8_of(release)}, std::chrono::seconds(10)},
  };
  // This count is taken before any run. It lets the test check later that outputs still held by
  // leftover programs cost at most one reading thread, and that this thread goes away once they
  // let go.
  const std::size_t threads_before = testing::thread_count();
  // These are the sleepers that must still be alive after a successful run, paired with their pid
  // files for the checks after the release.
  std::vector<std::pair<long, std::filesystem::path>> left_running;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto pid_file = dir.path() / ("sleeper-" + std::to_string(i));
    // The sleeper waits on `release` and writes its pid to `pid_file`. Each case's own arguments
    // follow, then a final "last" on standard output and exit code 3.
    std::vector<std::string> args = {"--leave-running", testing::utf8_of(release), testing::utf8_of(pid_file)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--out", hex("last"), "--exit", "3"});
    // Only the time limit differs between the cases, so any change in outcome is due to the limit.
    const auto r = run_process(fixture, args, {.beside_executable = true, .time_limit = c.limit});
    long sleeper = 0;
    // A missing or empty pid file leaves `sleeper` at 0, which the next assertion catches.
    std::ifstream(pid_file) >> sleeper;
    ASSERT_GT(sleeper, 0) << c.label << ": the fixture did not start its sleeper";
    // --wait-for keeps this child blocked on `release`, which is not written until after the loop.
    // Only the 10 s limit can end it.
    if (c.label == "hangs past its limit") {
      ASSERT_FALSE(r.has_value()) << c.label;
      EXPECT_TRUE(r.error().timed_out) << r.error().text;
      bool gone = false;
      // The check runs up to 1000 times at 10 ms, about 10 s, because the sleeper need not be gone
      // at the instant the run answers.
      for (int tries = 0; tries < 1000 && !gone; ++tries) {
        gone = !testing::process_running(sleeper);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(gone) << "what the hung child started outlived it";
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.label << ": " << r.error().text;
    // The child wrote "first " and then "last". Both must arrive in order, even though the sleeper
    // still holds the outputs.
    EXPECT_EQ(r->out, "first last") << c.label;
    EXPECT_EQ(r->err, "note") << c.label;
    EXPECT_EQ(r->exit_code, 3) << c.label;
    // The sleeper must still be running, since only a run past its limit ends what the child
    // started.
    EXPECT_TRUE(testing::process_running(sleeper)) << c.label << ": what the child left running was ended";
    left_running.emplace_back(sleeper, pid_file);
  }
  // One thread reads for every run whose outputs are still held.
  EXPECT_LE(testing::thread_count(), threads_before + 1) << "a thread for each run";

  // Released, each writes more than a pipe holds to the outputs it was given and marks that every
  // write went through: what it writes after the run answered is read and dropped, not refused.
  std::ofstream(release).put('x');
  // For each sleeper, the loop waits up to 6000 × 10 ms, a minute, for it to end, then looks for
  // its ".written" marker, which it makes once its writes went through.
  for (const auto& [pid, pid_file] : left_running) {
    auto written = pid_file;
    // += appends to the file name itself, so "sleeper-0" becomes "sleeper-0.written" rather than a
    // path below it.
    written += ".written";
    // It marks before it ends; a minute for a slow machine.
    for (int tries = 0; tries < 6000 && testing::process_running(pid); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(written)) << "a program the child left running failed at its first write";
  }
  // Once nothing holds them, that thread is gone.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop polls for up to 10 s, because the reading thread may outlast the sleepers' exit by a
  // moment.
  while (testing::thread_count() > threads_before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LE(testing::thread_count(), threads_before) << "a thread kept after every output was let go";
}

// A program left running that holds a run's outputs does not hold the exit of the program that ran
// it: this test runs itself again as that program, which ends while its drain goes on.
TEST(Process, AProgramLeftRunningDoesNotHoldTheExit) {
  // This variable is set only when the test is run as the child. Its presence switches the test
  // into the role of the program that leaves a sleeper running.
  static constexpr char helper[] = "QUORVEX_TEST_LEAVE_RUNNING";
  if (const auto folder = env(helper)) {
    // The folder arrives as text through the environment and is turned back into a path to reach
    // the release and sleeper files.
    const auto path = testing::path_from_test(*folder);
    // There is no time limit here, so nothing ends the sleeper, and it still holds this run's
    // outputs when this process returns.
    const auto r = run_process(fixture, {"--leave-running", testing::utf8_of(path / "release"),
                                         testing::utf8_of(path / "sleeper"), "--out", hex("left")});
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->out, "left");
    // Returning ends the test in the child. The parent then learns whether the child's exit waited
    // for the sleeper.
    return;
  }
  testing::TempDir dir;
  testing::ScopedEnv scoped;
  // ScopedEnv restores the variable when the test ends, and the child run inherits it.
  scoped.set(helper, testing::utf8_of(dir.path()));
  // The sleeper waits a minute for its release: an exit held by it would pass this limit.
  const auto r = run_process(*executable_path(), {"--gtest_filter=Process.AProgramLeftRunningDoesNotHoldTheExit"},
                             {.beside_executable = false, .time_limit = std::chrono::seconds(40)});
  // The sleeper waits a minute and the limit is 40 s. A success therefore means the child exited
  // while its drain still had the sleeper's outputs open.
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->exit_code, 0) << r->out << r->err;
  long sleeper = 0;
  std::ifstream(dir.path() / "sleeper") >> sleeper;
  ASSERT_GT(sleeper, 0) << r->out;
  // The sleeper still running proves the child's exit came while the sleeper held the outputs, not
  // after it had gone.
  EXPECT_TRUE(testing::process_running(sleeper)) << "the sleeper had ended: the exit met no drain under way";
  // The release lets the sleeper finish, and the loop waits up to a minute so the test leaves
  // nothing running.
  std::ofstream(dir.path() / "release").put('x');
  for (int tries = 0; tries < 6000 && testing::process_running(sleeper); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

#ifndef _WIN32
TEST(Process, ABareNameIsLookedUpBesideTheProgramOnlyWhenAsked) {
  testing::ScopedEnv env;
  testing::TempDir dir;
  // PATH names only an empty temporary folder, so the fixture can be found only beside the test
  // binary, and only when beside_executable asks for that.
  env.set("PATH", testing::path_of(dir.path()));
  const auto plain = run_process(fixture_name, {"--exit", "0"});
  ASSERT_FALSE(plain.has_value());
  EXPECT_TRUE(plain.error().not_found) << plain.error().text;
  EXPECT_TRUE(run_process(fixture_name, {"--exit", "0"}, beside).has_value());
}

// A program of the same name in the current folder never runs, whatever the search path says.
TEST(Process, TheCurrentFolderIsNeverSearched) {
  testing::TempDir dir;
  // qvx-here is in the folder that becomes current, and qvx-there is in its bin subfolder,
  // reachable only through an absolute PATH entry.
  testing::install_fixture(dir.path(), "qvx-here");
  testing::install_fixture(dir.path() / "bin", "qvx-there");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  testing::ScopedEnv env;
  const std::string bin = testing::path_of(dir.path() / "bin");
  // The cases are PATH unset, empty, with a leading empty entry, with an empty middle entry, "."
  // and the relative "bin". Under the usual shell rules, an empty entry or "." means the current
  // folder, so honoring one would run qvx-here.
  for (const std::optional<std::string>& path :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(":" + bin),
        std::optional<std::string>(bin + "::/usr/bin"), std::optional<std::string>("."),
        std::optional<std::string>("bin")}) {
    env.set("PATH", path);
    const auto r = run_process("qvx-here", {});
    EXPECT_FALSE(r.has_value()) << "PATH=" << path.value_or("(unset)");
    // The error is read only on failure, so an unexpected success is reported once instead of also
    // reading a missing error.
    if (!r) {
      EXPECT_TRUE(r.error().not_found);
    }
  }
  // The trailing empty entries are skipped, but the absolute bin entry before them must still find
  // qvx-there.
  env.set("PATH", bin + "::");
  EXPECT_TRUE(run_process("qvx-there", {}).has_value()) << "absolute elements are still searched";
  env.set("PATH", std::nullopt);
  // With PATH unset, a system program must still be found.
  EXPECT_TRUE(run_process("true", {}).has_value()) << "an unset path means the system's default";
  std::filesystem::current_path(before);
}

// This answers true when /proc has no stat line for `pid`, or when its state is Z. A zombie has
// ended and only awaits reaping, so it counts as gone.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The name in parentheses may itself hold ')' or blanks, so the state letter is taken after the
  // last ')'. For example, "123 (sleep) Z 1 ..." gives 'Z' at close + 2.
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST(Process, PastItsTimeLimitTheChildAndWhatItStartedAreEnded) {
  testing::TempDir dir;
  const auto script = dir.path() / "hangs";
  const auto pid_file = dir.path() / "grandchild";
  {
    std::ofstream s(script);
    // The script starts a background sleep, records its pid, then sleeps itself. The background
    // sleep outlives a kill aimed at the script alone, so it goes only if what the script started
    // is ended too.
    s << "#!/bin/sh\nsleep 300 &\necho $! > '" << pid_file.string() << "'\necho started\nsleep 300\n";
  }
  // owner_all gives read, write and execute to the owner only, which is enough to run the script
  // through its #! line.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const auto r = run_process(script, {}, {.beside_executable = false, .time_limit = std::chrono::milliseconds(500)});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().timed_out) << r.error().text;
  EXPECT_FALSE(r.error().not_found);
  pid_t grandchild = 0;
  std::ifstream(pid_file) >> grandchild;
  ASSERT_GT(grandchild, 0);
  bool gone = false;
  // The check runs up to 500 times at 10 ms, about 5 s.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = process_gone(grandchild);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the companion's own child outlived it";

  // Within the limit, the run is as usual.
  const auto quick =
      run_process(fixture, {"--out", hex("ok")}, {.beside_executable = true, .time_limit = std::chrono::seconds(30)});
  ASSERT_TRUE(quick.has_value()) << quick.error().text;
  EXPECT_EQ(quick->out, "ok");
}

TEST(Environment, RelativeDataFoldersAreIgnored) {
  testing::ScopedEnv env;
  // A fixed HOME makes the fallback known: /home/someone/.local/share.
  env.set("HOME", "/home/someone");
  struct Case {
    std::optional<std::string> local, data;
    std::string expected;
  } cases[] = {
      {"/abs/local", "/abs/data", "/abs/local"},
      {"relative/local", "/abs/data", "/abs/data"},
      {"", "/abs/data", "/abs/data"},
      {std::nullopt, "relative/data", "/home/someone/.local/share"},
      {std::nullopt, ".", "/home/someone/.local/share"},
      {"./x", "", "/home/someone/.local/share"},
  };
  for (const auto& c : cases) {
    // LOCALAPPDATA is used when it is absolute, otherwise an absolute XDG_DATA_HOME, otherwise
    // HOME/.local/share. A relative value, "." or "./x" counts as not set, and nullopt unsets the
    // variable.
    env.set("LOCALAPPDATA", c.local).set("XDG_DATA_HOME", c.data);
    EXPECT_EQ(local_app_data(), std::filesystem::path(c.expected))
        << c.local.value_or("-") << " " << c.data.value_or("-");
  }
  // A relative XDG_CONFIG_HOME is ignored the same way, leaving HOME/.config.
  env.set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(roaming_app_data(), std::filesystem::path("/home/someone/.config"));
}
#endif

// A folder name need not be valid Unicode: LOCALAPPDATA names the folder exactly as the system holds it.
TEST(Environment, LocalAppDataIsTakenAsTheSystemHoldsIt) {
  testing::ScopedEnv env;
  using Raw = std::filesystem::path::string_type;
#ifdef _WIN32
  // Valid folder names are mixed with ones that are not valid Unicode in the system's own
  // encoding; each must come back unchanged.
  const Raw values[] = {L"C:\\Users\\me\\AppData\\Local", L"C:\\Users\\\xD800me\\Local", L"\\\\server\\share\\\xDC00x",
                        L"C:\\B\u00fcro\\\xD83D\xDE00"};
#else
  const Raw values[] = {"/home/me/.local/share", "/home/\xFFme/local", "/srv/\xED\xA0\x80x",
                        "/home/B\xC3\xBCro/\xF0\x9F\x98\x80"};
#endif
  for (std::size_t i = 0; i < std::size(values); ++i) {
    env.set_raw("LOCALAPPDATA", values[i]);
    const auto folder = local_app_data();
    ASSERT_TRUE(folder.has_value()) << "case " << i;
    // native() compares the system's raw form, so any round trip through UTF-8 would change the
    // invalid cases.
    EXPECT_TRUE(folder->native() == values[i]) << "case " << i << " came back changed";
  }
}

TEST(Environment, VariablesAndNames) {
  // The name is meant to be unset everywhere, which exercises the "nothing" answer.
  EXPECT_FALSE(env("QUORVEX_SURELY_UNSET_VARIABLE").has_value());
  const auto path = env("PATH");
  ASSERT_TRUE(path.has_value());
  EXPECT_FALSE(path->empty());
  const auto exe = executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(std::filesystem::exists(*exe)) << *exe;
  const auto name = computer_name();
  // An unknown name would give nothing; a test machine is expected to have one.
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
}

}  // namespace
}  // namespace quorvex::os
