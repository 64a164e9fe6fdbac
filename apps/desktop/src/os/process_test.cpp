#include <gtest/gtest.h>

#include <fstream>

#include "lib/testing/fixtures.h"
#include "os/os.h"

namespace quorvex::os {
namespace {

using testing::hex;

// Built beside the test program.
const std::filesystem::path fixture = executable_path()->parent_path() / program_file_name("quorvex_fixture");

TEST(Process, EachArgumentArrivesWholeAndUnchanged) {
  const std::vector<std::string> args = {"--args", "two words", "say \"hi\"", "C:\\dir with space\\", "", "a\\\\\"b",
                                         "tab\tin", "claude://code/x?y=1&z=2", "ünïcödé"};
  const auto r = run_process(fixture, args);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]";
  EXPECT_EQ(r->out, expected);
  EXPECT_EQ(r->exit_code, 0);
}

TEST(Process, CapturesBothOutputsAndTheExitCode) {
  struct Case {
    std::string out, err;
    int code;
  } cases[] = {{"  {\"a\":1}\r\n", "", 0}, {"", "quorvex: no access\n", 2}, {"out only", "", 1}, {"", "", 0},
               {std::string("bin\0\xff", 5), "e", 3}};
  for (const auto& c : cases) {
    const auto r = run_process(fixture, {"--out", hex(c.out), "--err", hex(c.err), "--exit", std::to_string(c.code)});
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(r->err, c.err);
    EXPECT_EQ(r->exit_code, c.code);
  }
}

TEST(Process, StandardInputIsEmptyAndLargeOutputsDoNotStall) {
  const auto in = run_process(fixture, {"--stdin"});
  ASSERT_TRUE(in.has_value()) << in.error().text;
  EXPECT_EQ(in->out, "stdin:0");
  const auto flood = run_process(fixture, {"--flood", "1048576"});
  ASSERT_TRUE(flood.has_value()) << flood.error().text;
  EXPECT_EQ(flood->out.size(), 1048576u);
  EXPECT_EQ(flood->err.size(), 1048576u);
}

TEST(Process, AMissingProgramIsReportedAsNotFound) {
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
  const auto file = std::filesystem::temp_directory_path() / "quorvex-not-a-program.exe";
  { std::ofstream(file) << "just text\n"; }
  const auto r = run_process(file, {});
  std::filesystem::remove(file);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().not_found) << r.error().text;
  EXPECT_NE(r.error().text.find("(os error "), std::string::npos) << r.error().text;
  EXPECT_FALSE(run_process(std::filesystem::temp_directory_path(), {}).has_value()) << "a folder is no program";
}

TEST(Environment, VariablesAndNames) {
  EXPECT_FALSE(env("QUORVEX_SURELY_UNSET_VARIABLE").has_value());
  const auto path = env("PATH");
  ASSERT_TRUE(path.has_value());
  EXPECT_FALSE(path->empty());
  const auto exe = executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(std::filesystem::exists(*exe)) << *exe;
  const auto name = computer_name();
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
}

}  // namespace
}  // namespace quorvex::os
