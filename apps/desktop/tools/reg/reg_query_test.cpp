/*
 * Checks query against a table of argument lists and facts. Each succeeding row must print its
 * expected fragment to stdout and leave stderr empty. Each failing row must leave stdout empty and
 * start stderr with "ERROR: ". A second test feeds guid_from_machine_id inputs that are empty, too
 * short, non-hex or too long.
 */
#include "reg_query.h"

#include <gtest/gtest.h>

namespace quorvex::reg {
namespace {

// The machine id mixes letter cases and ends in a newline, as the file holds it, so the GUID row
// also tests lowering and whitespace skipping.
const Facts desktop{"0123456789abcdef0123456789ABCDEF\n", "/usr/bin/claude %u"};
const Facts bare{std::nullopt, std::nullopt};

TEST(RegQuery, TheTwoQueriesOfTheHost) {
  struct Case {
    std::vector<std::string> args;
    Facts facts;
    int code;
    std::string out_contains;
  } cases[] = {
      {{"query", "HKCR\\claude\\shell\\open\\command"},
       desktop,
       0,
       "    (Default)    REG_SZ    /usr/bin/claude %u\r\n"},
      {{"QUERY", "hkey_classes_root\\Claude\\Shell\\Open\\Command\\"}, desktop, 0, "HKEY_CLASSES_ROOT\\claude"},
      {{"query", "HKCR\\claude\\shell\\open\\command"}, bare, 1, ""},
      {{"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"},
       desktop,
       0,
       "    MachineGuid    REG_SZ    01234567-89ab-cdef-0123-456789abcdef\r\n"},
      {{"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"}, bare, 1, ""},
      {{"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "Other"}, desktop, 1, ""},
      {{"query", "HKCU\\Software"}, desktop, 1, ""},
      {{"add", "HKCR\\claude"}, desktop, 1, ""},
      {{}, desktop, 1, ""},
      {{"query", "HKCR\\claude\\shell\\open\\command", "/x"}, desktop, 1, ""},
  };
  for (const auto& c : cases) {
    const Answer a = query(c.args, c.facts);
    // Printing the argument list on failure identifies which table row broke.
    EXPECT_EQ(a.exit_code, c.code) << ::testing::PrintToString(c.args);
    if (c.code == 0) {
      EXPECT_NE(a.out.find(c.out_contains), std::string::npos) << a.out;
      EXPECT_TRUE(a.err.empty());
    } else {
      EXPECT_TRUE(a.out.empty());
      EXPECT_TRUE(a.err.starts_with("ERROR: ")) << a.err;
    }
  }
}

TEST(RegQuery, MachineIdsThatAreNoGuid) {
  for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef00"})
    EXPECT_EQ(guid_from_machine_id(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace quorvex::reg
