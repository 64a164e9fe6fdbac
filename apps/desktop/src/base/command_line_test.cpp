/*
 * Tests argument quoting for empty values, spaces, tabs, embedded quotes and backslash runs, and
 * the joining of a full command line.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(CommandLine, QuotesOnlyWhatTheParserWouldSplitOrMangle) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"access", "access"},
      {"", "\"\""},
      {"C:\\Users\\a b\\project", "\"C:\\Users\\a b\\project\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"no\"space", "no\\\"space"},
      {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
      {"C:\\plain\\", "C:\\plain\\"},
      {"a\\\\\"b", "a\\\\\\\\\\\"b"},
      {"tab\there", "\"tab\there\""},
      {"claude://code/abc?x=1&y=2", "claude://code/abc?x=1&y=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_arg(c.in), c.out) << c.in;
}

TEST(CommandLine, JoinsProgramAndArguments) {
  EXPECT_EQ(windows_command_line("reg", {"query", "HKCR\\claude\\shell\\open\\command"}),
            "reg query HKCR\\claude\\shell\\open\\command");
  // The program path is quoted because it contains a space.
  EXPECT_EQ(windows_command_line("C:\\Program Files\\q.exe", {"config", "add", "remote-folder", "D:\\my work"}),
            "\"C:\\Program Files\\q.exe\" config add remote-folder \"D:\\my work\"");
}

}  // namespace
}  // namespace quorvex
