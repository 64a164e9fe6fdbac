/*
 * Tests the reg output parser, the machine key derivation, the computer name reader and the whole
 * record. The parser and name tests run tables of cases. The name cases set COMPUTERNAME as raw
 * native strings (wide on Windows), so malformed encodings can be planted. On Linux the record
 * test puts a fixture `reg` on PATH and sets its output and exit code through QFIX_ variables. On
 * Windows it queries the real registry and checks only the key's length and stability.
 */
#include "lib/this_computer.h"

#include <gtest/gtest.h>

#include "testing/fixtures.h"

namespace quorvex {
namespace {

using testing::hex;

TEST(ThisComputer, GuidFromRegOutput) {
  struct Case {
    std::string output;
    std::optional<std::string> guid;
  } cases[] = {
      {"\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ    "
       "5d1b3f2a-0c4e-4b8f-9a6d-1e2f3a4b5c6d\r\n\r\n",
       "5d1b3f2a-0c4e-4b8f-9a6d-1e2f3a4b5c6d"},
      {"MachineGuid REG_SZ {ABC}", "{ABC}"},
      {"machineguid REG_SZ abc", std::nullopt},
      {"MachineGuid REG_EXPAND_SZ abc", std::nullopt},
      {"MachineGuid REG_SZ", std::nullopt},
      {"", std::nullopt},
      {"x MachineGuid\xC2\xA0REG_SZ\xE3\x80\x80guid MachineGuid", "guid"},
  };
  // Streaming the output after the check makes a failing case show which input it was.
  for (const auto& c : cases) EXPECT_EQ(guid_from_reg_output(c.output), c.guid) << c.output;
}

TEST(ThisComputer, MachineKeyIsStableAndHashesTheGuidAsPrinted) {
  // The same GUID must give the same 64-digit lowercase key twice. Its upper-case spelling must
  // give a different key, because the GUID is hashed as printed.
  const std::string key = derive_machine_key("5d1b3f2a-0c4e-4b8f-9a6d-1e2f3a4b5c6d");
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(key, derive_machine_key("5d1b3f2a-0c4e-4b8f-9a6d-1e2f3a4b5c6d"));
  EXPECT_NE(key, derive_machine_key("5D1B3F2A-0C4E-4B8F-9A6D-1E2F3A4B5C6D"));
}

// COMPUTERNAME as the system holds it: a value that is not valid Unicode gives no name at all, not
// one with a replacement character in it.
TEST(ThisComputer, NameFromComputerName) {
  testing::ScopedEnv env;
  using Raw = std::filesystem::path::string_type;
  struct Case {
    Raw value;
    // The cases cover trimming, non-ASCII names returned as UTF-8, names that are blank after
    // trimming, an empty value, and values holding malformed encodings, which must give no name.
    std::optional<std::string> name;
  } cases[] = {
#ifdef _WIN32
      {L"  DESK-42 \t", "DESK-42"},
      {L"B\u00fcro-PC", "B\xC3\xBCro-PC"},
      {L"\u3000 \u00a0", std::nullopt},
      {L"", std::nullopt},
      {L"PC-\xD800", std::nullopt},
      {L"\xDC00PC", std::nullopt},
      {L"PC-\xD83D\xDE00", "PC-\xF0\x9F\x98\x80"},
#else
      {"  DESK-42 \t", "DESK-42"}, {"B\xC3\xBCro-PC", "B\xC3\xBCro-PC"}, {"\xE3\x80\x80 \xC2\xA0", std::nullopt},
      {"PC-\xFF", std::nullopt},   {"\xED\xA0\x80PC", std::nullopt},     {"PC-\xF0\x9F\x98\x80", "PC-\xF0\x9F\x98\x80"},
#endif
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // set_raw plants the native bytes unchanged, so the invalid values reach read_computer_name as
    // they are.
    env.set_raw("COMPUTERNAME", cases[i].value);
    EXPECT_EQ(read_computer_name(), cases[i].name) << "case " << i;
  }
}

#ifndef _WIN32
TEST(ThisComputer, RecordWithFixtureReg) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  testing::install_fixture(dir.path() / "bin", "reg");
  // QFIX_OUT is hex-encoded here. The fixture's printed output and exit code follow these
  // variables, as the expected key derived from "g-1" shows.
  env.set("PATH", testing::path_of(dir.path() / "bin"))
      .set("COMPUTERNAME", "  DESK-42 \t")
      .set("QFIX_OUT",
           hex("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ    g-1\r\n"))
      .set("QFIX_ERR", std::nullopt)
      .set("QFIX_RECORD", std::nullopt)
      .set("QFIX_EXIT", "0");
  const Json record = describe_this_computer("0.2.39");
  // dump() writes the keys in sorted order, so the whole record can be compared as one string.
  EXPECT_EQ(record.dump(), "{\"app_version\":\"0.2.39\",\"machine_key\":\"" + derive_machine_key("g-1") +
                               "\",\"name\":\"DESK-42\",\"os\":\"linux\"}");

  // A non-zero exit from reg drops the key and a blank name drops the name, while os and
  // app_version stay filled.
  env.set("QFIX_EXIT", "1").set("COMPUTERNAME", " \t ");
  const Json without = describe_this_computer("0.2.39");
  EXPECT_TRUE(without["machine_key"].is_null());
  EXPECT_TRUE(without["name"].is_null());
  EXPECT_EQ(without["os"], "linux");
  EXPECT_EQ(without["app_version"], "0.2.39");

  // With PATH at a folder holding no reg, the process cannot be started, and that also leaves the
  // key null.
  env.set("PATH", testing::path_of(dir.path() / "empty"));
  EXPECT_TRUE(describe_this_computer("0.2.39")["machine_key"].is_null()) << "no reg to start";
}
#else
TEST(ThisComputer, RecordWithTheSystemsReg) {
  testing::ScopedEnv env;
  env.set("COMPUTERNAME", " WINEBOX ");
  const Json record = describe_this_computer("0.2.39");
  // ASSERT stops the test here, so the get<std::string>() below never runs on a null.
  ASSERT_TRUE(record["machine_key"].is_string()) << record.dump();
  EXPECT_EQ(record["machine_key"].get<std::string>().size(), 64u);
  EXPECT_EQ(record["machine_key"], describe_this_computer("0.2.39")["machine_key"]);
  EXPECT_EQ(record["name"], "WINEBOX");
  EXPECT_EQ(record["os"], "windows");
  // With COMPUTERNAME unset, the name field must come back null.
  env.set("COMPUTERNAME", std::nullopt);
  EXPECT_TRUE(describe_this_computer("0.2.39")["name"].is_null());
}
#endif

}  // namespace
}  // namespace quorvex
