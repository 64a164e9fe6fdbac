/*
 * Tests the automation gate. A table of command lines and inspector addresses is checked against
 * started_by_driver, and then decide_automation's effect on the environment is checked for an
 * ordinary start and a driver start.
 */
#include "framework/gtk/automation.h"

#include <gtest/gtest.h>

namespace quorvex::gtk {
namespace {

TEST(Automation, OnlyTheDriversStartWithItsFlagAndInspectorAddress) {
  struct Case {
    std::vector<std::string> args;
    const char* inspector;
    bool automated;
  };
  // The flag may come anywhere after the program name. An unset or empty address, a missing
  // program name, an empty command line, or a flag with a value all refuse.
  const Case cases[] = {
      {{"quorvex", "--automation"}, "127.0.0.1:4000", true},
      {{"quorvex", "--other", "--automation"}, "127.0.0.1:4000", true},
      {{"quorvex"}, "127.0.0.1:4000", false},
      {{"quorvex", "--automation"}, nullptr, false},
      {{"quorvex", "--automation"}, "", false},
      {{"--automation"}, "127.0.0.1:4000", false},
      {{"quorvex", "--automation=1"}, "127.0.0.1:4000", false},
      {{}, "127.0.0.1:4000", false},
  };
  for (const Case& c : cases) {
    std::string line;
    // Joins the arguments so that a failure names the command line it came from.
    for (const auto& a : c.args) line += a + ' ';
    EXPECT_EQ(started_by_driver(c.args, c.inspector), c.automated) << line << (c.inspector ? c.inspector : "(unset)");
  }
}

TEST(Automation, AnOrdinaryStartRemovesTheInspectorAddresses) {
  g_setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:4000", TRUE);
  g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:4001", TRUE);
  EXPECT_FALSE(decide_automation({"quorvex"}));
  EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);

  // Only the deciding variable is set again. A driver start leaves it as it was, and it is then
  // cleared so that later tests begin without it.
  g_setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:4000", TRUE);
  EXPECT_TRUE(decide_automation({"quorvex", "--automation"}));
  EXPECT_STREQ(g_getenv("WEBKIT_INSPECTOR_SERVER"), "127.0.0.1:4000");
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
}

}  // namespace
}  // namespace quorvex::gtk
