// Windows: a reg.exe or quorvex.exe dropped into the current folder or onto the search path never
// runs in place of the system's reg or the installed companion.
#include <gtest/gtest.h>

#include "lib/companion.h"
#include "lib/this_computer.h"
#include "testing/fixtures.h"

namespace quorvex {
namespace {

using testing::hex;
using testing::path_of;

TEST(PlantedPrograms, NeitherRegNorTheCompanionRunFromTheCurrentFolder) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  const auto work = dir.path() / "work", bin = dir.path() / "bin", runs = dir.path() / "runs";
  testing::install_fixture(work, "reg");
  testing::install_fixture(work, "quorvex");
  testing::install_fixture(work / "quorvex", "quorvex");  // what a relative LOCALAPPDATA of "." would find
  testing::install_fixture(bin, "reg");                   // on the search path, ahead of the system folder
  env.set("QFIX_OUT", hex("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n"
                          "    MachineGuid    REG_SZ    planted\r\n"))
      .set("QFIX_ERR", std::nullopt)
      .set("QFIX_EXIT", "0")
      .set("QFIX_RECORD", path_of(runs))
      .set("PATH", path_of(bin));
  testing::InFolder in(work);

  for (const std::optional<std::string>& local :
       {std::optional<std::string>(std::nullopt), std::optional<std::string>("."),
        std::optional<std::string>("quorvex\\..")}) {
    env.set("LOCALAPPDATA", local);
    const std::string label = local.value_or("(unset)");
    const Json record = describe_this_computer("0.2.39");
    ASSERT_TRUE(record["machine_key"].is_string()) << label << ": " << record.dump();
    EXPECT_NE(record["machine_key"], derive_machine_key("planted")) << label;
    EXPECT_EQ(find_companion_exe(), std::filesystem::path("quorvex")) << label;
    const auto answer = run_companion_process({"access"});
    ASSERT_FALSE(answer.has_value()) << label << " answered: " << *answer;
    EXPECT_EQ(answer.error(), not_installed_text) << label;
  }
  EXPECT_FALSE(std::filesystem::exists(runs))
      << "a planted program ran " << testing::recorded_runs(runs).size() << " times";
}

}  // namespace
}  // namespace quorvex
