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
  for (const auto& c : cases) EXPECT_EQ(guid_from_reg_output(c.output), c.guid) << c.output;
}

TEST(ThisComputer, MachineKeyIsStableAndHashesTheGuidAsPrinted) {
  const std::string key = derive_machine_key("5d1b3f2a-0c4e-4b8f-9a6d-1e2f3a4b5c6d");
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(key, derive_machine_key("5d1b3f2a-0c4e-4b8f-9a6d-1e2f3a4b5c6d"));
  EXPECT_NE(key, derive_machine_key("5D1B3F2A-0C4E-4B8F-9A6D-1E2F3A4B5C6D"));
}

#ifndef _WIN32
TEST(ThisComputer, RecordWithFixtureReg) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  testing::install_fixture(dir.path() / "bin", "reg");
  env.set("PATH", testing::path_of(dir.path() / "bin"))
      .set("COMPUTERNAME", "  DESK-42 \t")
      .set("QFIX_OUT",
           hex("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ    g-1\r\n"))
      .set("QFIX_ERR", std::nullopt)
      .set("QFIX_RECORD", std::nullopt)
      .set("QFIX_EXIT", "0");
  const Json record = describe_this_computer("0.2.39");
  EXPECT_EQ(record.dump(), "{\"app_version\":\"0.2.39\",\"machine_key\":\"" + derive_machine_key("g-1") +
                               "\",\"name\":\"DESK-42\",\"os\":\"linux\"}");

  env.set("QFIX_EXIT", "1").set("COMPUTERNAME", " \t ");
  const Json without = describe_this_computer("0.2.39");
  EXPECT_TRUE(without["machine_key"].is_null());
  EXPECT_TRUE(without["name"].is_null());
  EXPECT_EQ(without["os"], "linux");
  EXPECT_EQ(without["app_version"], "0.2.39");

  env.set("PATH", testing::path_of(dir.path() / "empty"));
  EXPECT_TRUE(describe_this_computer("0.2.39")["machine_key"].is_null()) << "no reg to start";
}
#else
TEST(ThisComputer, RecordWithTheSystemsReg) {
  testing::ScopedEnv env;
  env.set("COMPUTERNAME", " WINEBOX ");
  const Json record = describe_this_computer("0.2.39");
  ASSERT_TRUE(record["machine_key"].is_string()) << record.dump();
  EXPECT_EQ(record["machine_key"].get<std::string>().size(), 64u);
  EXPECT_EQ(record["machine_key"], describe_this_computer("0.2.39")["machine_key"]);
  EXPECT_EQ(record["name"], "WINEBOX");
  EXPECT_EQ(record["os"], "windows");
  env.set("COMPUTERNAME", std::nullopt);
  EXPECT_TRUE(describe_this_computer("0.2.39")["name"].is_null());
}
#endif

}  // namespace
}  // namespace quorvex
