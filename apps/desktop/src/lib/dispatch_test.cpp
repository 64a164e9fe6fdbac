/*
 * Tests the dispatcher and its inline commands against a FakeApp whose "main" tray starts with the
 * tooltip "Quorvex". send builds a call, dispatches it and reports whether it was handled. Inline
 * commands have answered by the time send returns, so most tests check the FakeResponder at once.
 * The last tests check three things: a blocked task does not hold up an inline command, a
 * responder keeps its first answer, and claude_app_installed follows reg's exit code.
 */
#include "lib/dispatch.h"

#include <gtest/gtest.h>

#include <future>

#include "testing/fake_app.h"
#include "testing/fixtures.h"

namespace quorvex {
namespace {

using testing::FakeApp;
using testing::FakeResponder;
using testing::make_call;

struct WithTray : ::testing::Test {
  FakeApp app;
  std::shared_ptr<testing::FakeTray> tray;
  void SetUp() override {
    TrayIconSpec spec;
    spec.id = "main";
    spec.tooltip = "Quorvex";
    ASSERT_TRUE(app.build_tray(spec));
    tray = app.tray("main");
  }
  // Dispatches one call and answers whether it was handled.
  bool send(const std::string& name, Json args, std::shared_ptr<FakeResponder>& r) {
    Invoke call = make_call(name, std::move(args), r);
    return dispatch_command(app, call);
  }
};

TEST_F(WithTray, OpenCountSetsTheTooltip) {
  struct Case {
    Json count;
    std::string tooltip;
  } cases[] = {{0, "Quorvex"},
               {1, "Quorvex: 1 open alert"},
               {42, "Quorvex: 42 open alerts"},
               {4294967295u, "Quorvex: 4294967295 open alerts"}};
  // 4294967295 is the largest u32 and must still be formatted in full.
  for (const auto& c : cases) {
    std::shared_ptr<FakeResponder> r;
    // The tooltip is reset first, so each case proves the call set it.
    tray->set_tooltip("before");
    ASSERT_TRUE(send("set_open_count", {{"count", c.count}}, r));
    EXPECT_EQ(tray->current_tooltip(), c.tooltip);
    EXPECT_EQ(r->ok, true);
    EXPECT_TRUE(r->payload.is_null());
  }
}

TEST_F(WithTray, BadCountsAreRejectedAndChangeNothing) {
  const std::string prefix = "invalid args `count` for command `set_open_count`: ";
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"count", -1}}, prefix + "invalid value: integer `-1`, expected u32"},
      {{{"count", 4294967296u}}, prefix + "invalid value: integer `4294967296`, expected u32"},
      {{{"count", 1.5}}, prefix + "invalid type: floating point `1.5`, expected u32"},
      {{{"count", "7"}}, prefix + "invalid type: string \"7\", expected u32"},
      {Json::object(), prefix + "command set_open_count missing required key count"},
  };
  // A tooltip other than the default shows that a rejected count leaves it untouched.
  tray->set_tooltip("Quorvex: 3 open alerts");
  // Each error comes from arg_u32 with the framework's prefix. Negatives and 2^32 are out of
  // range, fractions and strings are the wrong type, and a missing key has its own message.
  for (const auto& c : cases) {
    std::shared_ptr<FakeResponder> r;
    ASSERT_TRUE(send("set_open_count", c.args, r));
    EXPECT_EQ(r->ok, false);
    EXPECT_EQ(r->payload, c.error);
    EXPECT_EQ(tray->current_tooltip(), "Quorvex: 3 open alerts");
  }
}

TEST_F(WithTray, WithoutATrayTheCountStillAnswersNull) {
  // With every tray removed, tray_by_id finds nothing and the command still answers.
  app.trays.clear();
  std::shared_ptr<FakeResponder> r;
  ASSERT_TRUE(send("set_open_count", {{"count", 5}}, r));
  EXPECT_EQ(r->ok, true);
}

TEST_F(WithTray, NamesOutsideTheTableAreNotHandled) {
  for (const std::string name :
       {"Set_Open_Count", "SET_OPEN_COUNT", "twelve_bytes", "open_in_ap", "", "set_open_counts", "open_privacy_setting",
        "this_computex", "claude_app_installeD", "a_name_far_longer_than_twenty_one"}) {
    std::shared_ptr<FakeResponder> r;
    // Case and length both matter: "twelve_bytes" has no case in the switch, and "this_computex"
    // matches a length but no name. Unhandled calls leave the responder unanswered.
    EXPECT_FALSE(send(name, {{"count", 1}}, r)) << name;
    EXPECT_FALSE(r->ok.has_value()) << "the framework answers unhandled calls, not the dispatcher";
  }
  EXPECT_EQ(tray->current_tooltip(), "Quorvex");
}

TEST_F(WithTray, PrivacySettingsOnlyOnMacOs) {
  std::shared_ptr<FakeResponder> r;
  ASSERT_TRUE(send("open_privacy_settings", {{"pane", "accessibility"}}, r));
  EXPECT_EQ(r->payload, "only on macOS");
  // Without pane, the argument error is the rejection instead.
  ASSERT_TRUE(send("open_privacy_settings", Json::object(), r));
  EXPECT_EQ(r->ok, false);
  EXPECT_EQ(r->payload,
            "invalid args `pane` for command `open_privacy_settings`: command open_privacy_settings missing required "
            "key pane");
}

TEST_F(WithTray, ASlowTaskCommandDoesNotDelayALaterCount) {
  // The confirmation dialog of remote_prompts blocks until released.
  std::promise<void> release;
  // A shared future lets the dialog wait until the test releases it.
  auto gate = release.get_future().share();
  struct BlockingDialogs : testing::FakeDialogs {
    std::shared_future<void> gate;
    std::string message(const MessageDialog& d) override {
      gate.wait();
      return FakeDialogs::message(d);
    }
  };
  // Swap in the blocking dialogs for this test only.
  BlockingDialogs dialogs;
  dialogs.gate = gate;
  dialogs.answer = "Cancel";
  // App2 returns the blocking dialogs and keeps everything else from FakeApp.
  struct App2 : FakeApp {
    Dialogs* d = nullptr;
    Dialogs& dialogs() override { return *d; }
  } slow_app;
  slow_app.d = &dialogs;
  TrayIconSpec spec;
  spec.id = "main";
  ASSERT_TRUE(slow_app.build_tray(spec));

  std::shared_ptr<FakeResponder> slow, fast;
  Invoke slow_call = make_call("remote_prompts", {{"action", "on"}, {"folder", nullptr}}, slow);
  // remote_prompts "on" with no folder goes to the confirmation dialog, which now blocks.
  ASSERT_TRUE(dispatch_command(slow_app, slow_call));
  Invoke fast_call = make_call("set_open_count", {{"count", 2}}, fast);
  ASSERT_TRUE(dispatch_command(slow_app, fast_call));
  EXPECT_EQ(fast->ok, true) << "answered at once, on the calling thread";
  EXPECT_EQ(slow_app.tray("main")->current_tooltip(), "Quorvex: 2 open alerts");
  // The task is still waiting on the dialog at this point.
  EXPECT_FALSE(slow->answered());
  release.set_value();
  slow->wait();
  // Once released, the dialog returns Cancel and the task answers an empty string.
  EXPECT_EQ(slow->ok, true);
  EXPECT_EQ(slow->payload, "");
}

TEST_F(WithTray, EveryCallIsAnsweredOnce) {
  std::shared_ptr<FakeResponder> r;
  ASSERT_TRUE(send("set_open_count", {{"count", 1}}, r));
  // Later answers are ignored: deliveries stays 1 and the payload keeps the first null.
  r->resolve(5);
  r->reject("late");
  EXPECT_EQ(r->deliveries, 1);
  EXPECT_TRUE(r->payload.is_null());
}

#ifndef _WIN32
TEST_F(WithTray, ClaudeAppInstalledFollowsTheExitCodeOfReg) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  // A fixture named reg is installed in a folder that PATH can be pointed at, and its exit code
  // decides the answer.
  testing::install_fixture(dir.path() / "bin", "reg");
  env.set("QFIX_OUT", std::nullopt)
      .set("QFIX_ERR", std::nullopt)
      .set("QFIX_RECORD", testing::path_of(dir.path() / "runs"));
  struct Case {
    std::string path;
    std::optional<std::string> exit;
    bool installed;
  } cases[] = {{testing::path_of(dir.path() / "bin"), "0", true},
               {testing::path_of(dir.path() / "bin"), "1", false},
               {testing::path_of(dir.path() / "nothing-here"), "0", false}};
  // In the third case PATH names a folder with no reg, so the run fails and the answer is false,
  // not an error.
  for (const auto& c : cases) {
    env.set("PATH", c.path).set("QFIX_EXIT", c.exit);
    std::shared_ptr<FakeResponder> r;
    ASSERT_TRUE(send("claude_app_installed", Json::object(), r));
    EXPECT_EQ(r->ok, true);
    EXPECT_EQ(r->payload, c.installed) << c.path << " exit " << c.exit.value_or("-");
  }
  const auto runs = testing::recorded_runs(dir.path() / "runs");
  ASSERT_FALSE(runs.empty());
  // The first recorded run shows the exact query arguments.
  EXPECT_EQ(runs[0], (std::vector<std::string>{"query", "HKCR\\claude\\shell\\open\\command"}));
}
#else
TEST_F(WithTray, ClaudeAppInstalledAsksTheSystemsReg) {
  auto ask = [&] {
    std::shared_ptr<FakeResponder> r;
    EXPECT_TRUE(send("claude_app_installed", Json::object(), r));
    return r->payload;
  };
  // Deletes the key first so the check starts with no entry; the result is ignored because the key
  // may already be absent.
  os::run_process(os::system_program("reg"), {"delete", "HKCR\\claude", "/f"});
  EXPECT_EQ(ask(), false);
  const auto added = os::run_process(
      os::system_program("reg"), {"add", "HKCR\\claude\\shell\\open\\command", "/ve", "/d", "claude.exe \"%1\"", "/f"});
  ASSERT_TRUE(added && added->exit_code == 0);
  EXPECT_EQ(ask(), true);
  // Deleting the key again brings the answer back to false.
  os::run_process(os::system_program("reg"), {"delete", "HKCR\\claude", "/f"});
  EXPECT_EQ(ask(), false);
}
#endif

}  // namespace
}  // namespace quorvex
