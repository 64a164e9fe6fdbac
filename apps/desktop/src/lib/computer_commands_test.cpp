/*
 * Drives the computer commands through dispatch_command against a FakeApp. A fixture companion is
 * installed under LOCALAPPDATA and records every argument list it receives. companion_answers sets
 * the output, error text and exit code for the next run, and call sends one command and waits
 * until its responder is answered. Tests compare the payload with the companion_runs record,
 * checking both what the page receives and whether and how the companion was started. FileUrl
 * checks both path readings on every build.
 */
#include "lib/computer_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/companion.h"
#include "lib/dispatch.h"
#include "testing/fake_app.h"
#include "testing/fixtures.h"

namespace quorvex {
namespace {

using testing::FakeResponder;
using testing::hex;

// The host with a fixture companion program that records its arguments.
struct Computer : ::testing::Test {
  testing::FakeApp app;
  testing::TempDir dir;
  testing::ScopedEnv env;
  // Folder the fixture writes its run record into; removing it clears the record between cases.
  std::filesystem::path runs;

  void SetUp() override {
    // The program sits where find_companion_exe looks first, and PATH names an empty folder, so no
    // other copy is started.
    testing::install_fixture(dir.path() / "local" / "quorvex", "quorvex");
    runs = dir.path() / "runs";
    // The session bus address names a socket path inside the temporary folder that is never
    // created.
    env.set("LOCALAPPDATA", testing::path_of(dir.path() / "local"))
        .set("PATH", testing::path_of(dir.path() / "empty"))
        .set("QFIX_RECORD", testing::path_of(runs))
        .set("QFIX_OUT", std::nullopt)
        .set("QFIX_ERR", std::nullopt)
        .set("QFIX_EXIT", std::nullopt)
        .set("QFIX_OUT_FILE", std::nullopt)
        .set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + testing::path_of(dir.path() / "no-bus"));
  }
  void companion_answers(const std::string& out, int code = 0, const std::string& err = "") {
    // Through a file: a long output does not fit in one environment variable.
    const auto file = dir.path() / "out";
    // Written as binary so "\r\n" and very long outputs reach the fixture exactly as given.
    std::ofstream(file, std::ios::binary) << out;
    // QFIX_OUT is cleared so the file is what the fixture answers with.
    env.set("QFIX_OUT", std::nullopt)
        .set("QFIX_OUT_FILE", testing::path_of(file))
        .set("QFIX_ERR", hex(err))
        .set("QFIX_EXIT", std::to_string(code));
  }
  // Sends one command and waits for its answer.
  std::shared_ptr<FakeResponder> call(const std::string& name, Json args) {
    std::shared_ptr<FakeResponder> r;
    Invoke c = testing::make_call(name, std::move(args), r);
    // Every command sent here must be one the dispatcher handles. The wait covers task commands
    // that answer later from the runtime.
    EXPECT_TRUE(dispatch_command(app, c)) << name;
    r->wait();
    return r;
  }
  std::vector<std::vector<std::string>> companion_runs() { return testing::recorded_runs(runs); }
};

TEST_F(Computer, OpenInAppOpensOnlyALocalTarget) {
  struct Case {
    std::string url;
    std::optional<std::string> companion_out;  // nothing: the program is not run
    bool answer;
  } cases[] = {
      {"HTTPS://example.com/s/1", std::nullopt, false},
      {"claude://code/1", std::nullopt, false},
      {"ftp://x", std::nullopt, false},
      {"http://", "", false},
      {"https://example.com/s/1", "https://example.com/s/1", false},
      {"https://example.com/s/1", "https://other.example/x", false},
      {"https://example.com/s/1", "httpfoo", false},
      {"https://example.com/s/1", "Https://example.com/other", true},
      {"https://example.com/s/1", "  C:\\work\\project\r\n", true},
      {"https://example.com/s/1", "claude://code/abc", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(runs);
    app.opener_.paths.clear();
    // Cases that must not start the companion keep the previous case's output, which is harmless
    // since nothing runs.
    if (c.companion_out) companion_answers(*c.companion_out);
    const auto r = call("open_in_app", {{"url", c.url}});
    EXPECT_EQ(r->payload, c.answer) << c.url << " -> " << c.companion_out.value_or("(not run)");
    // A URL refused by the prefix test must not start the companion at all.
    EXPECT_EQ(companion_runs().size(), c.companion_out ? 1u : 0u) << c.url;
    if (c.companion_out) {
      EXPECT_EQ(companion_runs()[0], (std::vector<std::string>{"app-link", c.url}));
    }
    EXPECT_EQ(app.opener_.paths.size(), c.answer ? 1u : 0u);
  }
  // The opener receives the companion's text as a path unchanged, even when it is a link of
  // another scheme.
  EXPECT_EQ(app.opener_.paths.back(), std::filesystem::path("claude://code/abc"));
}

TEST_F(Computer, OpenInAppIsFalseWhenTheCompanionFailsOrTheOpenFails) {
  // A failing companion run gives false, not a rejection.
  companion_answers("", 3, "quorvex: nope");
  EXPECT_EQ(call("open_in_app", {{"url", "https://a.example"}})->payload, false);
  // With the installed copy removed and nothing on PATH, the not-installed error also answers
  // false.
  std::filesystem::remove_all(dir.path() / "local");
  EXPECT_EQ(call("open_in_app", {{"url", "https://a.example"}})->payload, false) << "not installed";
  testing::install_fixture(dir.path() / "local" / "quorvex", "quorvex");
  companion_answers("/tmp/project");
  // A working companion with a failing opener still gives false.
  app.opener_.fail = "no handler";
  EXPECT_EQ(call("open_in_app", {{"url", "https://a.example"}})->payload, false);
}

TEST_F(Computer, ComputerAccessPassesTheJsonThrough) {
  // Traced depths: 513 opening brackets exceed companion_json_depth (512) and are refused
  // unparsed. "{\"a\":" plus 511 brackets reaches exactly 512 and parses. The brackets inside the
  // last case's string, escaped quote included, do not count, so it parses as an array holding one
  // string.
  struct Case {
    bool request;
    std::string out;
    int code;
    std::string err;
    bool ok;
    Json payload;
  } cases[] = {
      {false, "{\"platform\":\"windows\",\"remote_prompts\":true}\n", 0, "", true,
       Json{{"platform", "windows"}, {"remote_prompts", true}}},
      {true, "42", 0, "", true, 42},
      {false, "{\"a\":1} trailing", 0, "", false, "quorvex answered: {\"a\":1} trailing"},
      {false, "", 0, "", false, "quorvex answered: "},
      {false, "", 2, "quorvex: not signed in\n", false, "not signed in"},
      // Nested deeper than the limit: not taken for one value (the page could not take it either).
      {false, std::string(200000, '[') + std::string(200000, ']'), 0, "", false,
       "quorvex answered: " + std::string(200000, '[') + std::string(200000, ']')},
      {false, std::string(513, '[') + std::string(513, ']'), 0, "", false,
       "quorvex answered: " + std::string(513, '[') + std::string(513, ']')},
      {false, "{\"a\":" + std::string(511, '[') + std::string(511, ']') + "}", 0, "", true,
       Json::parse("{\"a\":" + std::string(511, '[') + std::string(511, ']') + "}")},
      {false, "[\"[[[[\\\"[[\"]", 0, "", true, Json::array({"[[[[\"[["})},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(runs);
    companion_answers(c.out, c.code, c.err);
    const auto r = call("computer_access", {{"request", c.request}});
    EXPECT_EQ(r->ok, c.ok) << c.out.substr(0, 80);
    EXPECT_EQ(r->payload, c.payload) << c.out.substr(0, 80);
    std::vector<std::string> expected = {"access", "--json"};
    if (c.request) expected.push_back("--request");
    // Each case runs the companion once, with "--request" added only when request is true.
    EXPECT_EQ(companion_runs(), std::vector<std::vector<std::string>>{expected});
  }
  // A string where a boolean belongs is rejected by arg_bool with the framework's message, before
  // the companion would be started.
  const auto bad = call("computer_access", {{"request", "yes"}});
  EXPECT_EQ(bad->payload,
            "invalid args `request` for command `computer_access`: invalid type: string \"yes\", expected a boolean");
}

TEST_F(Computer, RunAsAdmin) {
  // Success passes the trimmed output as the answer.
  companion_answers("run-as-admin is off\n");
  const auto r = call("set_run_as_admin", {{"on", false}});
  EXPECT_EQ(r->payload, "run-as-admin is off");
  companion_answers("", 1, "quorvex: needs an administrator account");
  // Failure strips "quorvex: " from the error text.
  EXPECT_EQ(call("set_run_as_admin", {{"on", true}})->payload, "needs an administrator account");
  // The record shows "off" then "on", following each call's bool in call order.
  EXPECT_EQ(companion_runs(), (std::vector<std::vector<std::string>>{{"config", "set", "run-as-admin", "off"},
                                                                     {"config", "set", "run-as-admin", "on"}}));
}

TEST_F(Computer, RemotePromptsRejectsEveryOtherCombination) {
  // The confirmation would be accepted, so any rejection that failed would show up as a dialog or
  // a companion run.
  app.dialogs_.answer = "Turn on";
  // Rejected shapes: a capitalised action, a folder where none belongs, a missing, empty or
  // option-like folder for remove, an unknown action, and a folder holding a NUL.
  const Json bad[] = {
      {{"action", "ON"}, {"folder", nullptr}},
      {{"action", "on"}, {"folder", "C:\\x"}},
      {{"action", "add"}, {"folder", "C:\\x"}},
      {{"action", "remove"}, {"folder", nullptr}},
      {{"action", "remove"}, {"folder", ""}},
      {{"action", "remove"}, {"folder", "-rf"}},
      {{"action", "toggle"}, {"folder", nullptr}},
      {{"action", "remove"}},
      {{"action", "remove"}, {"folder", std::string("C:\\x\0--all", 10)}},
  };
  // The NUL case is built with an explicit length of 10, so the NUL and the "--all" after it stay
  // part of the string.
  for (const auto& args : bad) {
    const auto r = call("remote_prompts", args);
    EXPECT_EQ(r->ok, false) << args.dump();
    EXPECT_EQ(r->payload, "bad request") << args.dump();
  }
  // Rejection happens before any dialog or companion run.
  EXPECT_TRUE(app.dialogs_.shown.empty());
  EXPECT_TRUE(companion_runs().empty());
}

TEST_F(Computer, RemotePromptsAsksBeforeTurningOnAndPicksFolders) {
  companion_answers("done\n");
  // Cancel first: the dialog shows once with the fixed texts and warning style, and nothing runs.
  app.dialogs_.answer = "Cancel";
  EXPECT_EQ(call("remote_prompts", {{"action", "on"}, {"folder", nullptr}})->payload, "");
  ASSERT_EQ(app.dialogs_.shown.size(), 1u);
  const MessageDialog& d = app.dialogs_.shown[0];
  EXPECT_EQ(d.title, "Let your phone start sessions here?");
  EXPECT_EQ(d.message, confirm_message);
  EXPECT_EQ(d.ok_label, "Turn on");
  EXPECT_EQ(d.cancel_label, "Cancel");
  EXPECT_TRUE(d.warning);
  EXPECT_TRUE(companion_runs().empty()) << "declined: nothing runs";

  app.dialogs_.answer = "Turn on";
  // A missing folder key counts as none, so this turns prompts on.
  EXPECT_EQ(call("remote_prompts", {{"action", "on"}})->payload, "done");
  EXPECT_EQ(call("remote_prompts", {{"action", "off"}, {"folder", nullptr}})->payload, "done");
  // No selection answers "" without a run.
  app.dialogs_.picked = std::nullopt;
  EXPECT_EQ(call("remote_prompts", {{"action", "add"}, {"folder", nullptr}})->payload, "");
  // A picked path reaches the companion as its UTF-8 text, blanks included.
  app.dialogs_.picked = PickedFolder{testing::path_from_test("/home/me/my work"), std::nullopt};
  EXPECT_EQ(call("remote_prompts", {{"action", "add"}, {"folder", nullptr}})->payload, "done");
  // Remove takes the folder text as given, blanks and trailing backslash included.
  EXPECT_EQ(call("remote_prompts", {{"action", "remove"}, {"folder", "D:\\with blanks\\"}})->payload, "done");

  EXPECT_EQ(companion_runs(),
            (std::vector<std::vector<std::string>>{
                {"config", "set", "remote-prompts", "on"},
                {"config", "set", "remote-prompts", "off"},
                {"config", "add", "remote-folder", testing::utf8_of(testing::path_from_test("/home/me/my work"))},
                {"config", "remove", "remote-folder", "D:\\with blanks\\"},
            }));
}

TEST_F(Computer, PickedUrlsBecomePathsOrAreRejected) {
  companion_answers("ok");
  // A picked URL that is not a file URL cannot become a path, so the call is rejected and the
  // companion is not started.
  app.dialogs_.picked = PickedFolder{std::nullopt, "https://example.com/folder"};
  const auto r = call("remote_prompts", {{"action", "add"}, {"folder", nullptr}});
  EXPECT_EQ(r->ok, false);
  EXPECT_EQ(r->payload, "URL is not a valid path");
  EXPECT_TRUE(companion_runs().empty());
#ifdef _WIN32
  EXPECT_EQ(file_url_to_path("file:///C:/My%20Work"), "C:\\My Work");
  EXPECT_EQ(file_url_to_path("file://server/share/x"), "\\\\server\\share\\x");
  EXPECT_EQ(file_url_to_path("file:///relative"), std::nullopt);
#else
  EXPECT_EQ(file_url_to_path("file:///home/me/My%20Work"), "/home/me/My Work");
  EXPECT_EQ(file_url_to_path("file://server/share"), std::nullopt);
#endif
  EXPECT_EQ(file_url_to_path("http://x/y"), std::nullopt);
}

// Both systems' readings run on every build, whichever system this is.
TEST(FileUrl, EachSystemsReading) {
  struct Case {
    const char* url;
    std::optional<std::string> windows;
    std::optional<std::string> posix;
  };
  const Case cases[] = {
      {"file:///C:/My%20Work", "C:\\My Work", "/C:/My Work"},
      {"file:///c|/dir/", "c:\\dir\\", "/c|/dir/"},
      {"file://localhost/D:/x", "D:\\x", "/D:/x"},
      {"file://server/share/x", "\\\\server\\share\\x", std::nullopt},
      {"file:///home/me/My%20Work", std::nullopt, "/home/me/My Work"},
      {"file:///relative", std::nullopt, "/relative"},
      {"file://localhost", std::nullopt, std::nullopt},
      {"file:///a%00b", std::nullopt, std::nullopt},
      {"file:///a%FFb", std::nullopt, std::nullopt},
      {"http://x/y", std::nullopt, std::nullopt},
      {"file:/x", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows_path_from_file_url(c.url), c.windows) << c.url;
    EXPECT_EQ(posix_path_from_file_url(c.url), c.posix) << c.url;
  }
}

// Companion runs that never end fill their pool; the machine identity and the storage key still
// answer, and the runs end at their time limit with a clear error.
TEST_F(Computer, HungCompanionRunsDelayNeitherIdentityNorKey) {
  // A short limit lets the hung runs end within the test. Restore puts companion_time_limit back
  // even when an ASSERT returns early.
  set_companion_time_limit(std::chrono::milliseconds(1500));
  struct Restore {
    ~Restore() { set_companion_time_limit(companion_time_limit); }
  } restore;
  // Each run would sleep ten minutes, so only the time limit ends them.
  env.set("QFIX_SLEEP_MS", "600000");
  app.data_dir = dir.path() / "data";
  std::vector<std::shared_ptr<FakeResponder>> hung(8);
  // Eight computer_access calls are dispatched without waiting, so their runs are all pending at
  // once.
  for (auto& r : hung) {
    Invoke c = testing::make_call("computer_access", {{"request", false}}, r);
    ASSERT_TRUE(dispatch_command(app, c));
  }
  // Both commands must answer ok while those runs still hang.
  for (const char* name : {"this_computer", "storage_key"}) {
    const auto r = call(name, Json::object());
    EXPECT_EQ(r->ok, true) << name << ": " << r->payload.dump();
  }
  int still_waiting = 0;
  for (auto& r : hung) still_waiting += r->answered() ? 0 : 1;
  // At least one hung run must still be pending, or the checks above say nothing about delay.
  EXPECT_GT(still_waiting, 0) << "the companion runs ended before the check";
  for (auto& r : hung) {
    r->wait();
    // Every hung run ends at the limit with timed_out_text.
    EXPECT_EQ(r->payload, timed_out_text);
  }
  env.set("QFIX_SLEEP_MS", std::nullopt);
}

// A task that fails keeps its reason: the page sees the runtime's description of the failure.
TEST_F(Computer, AFailedTaskAnswersWithItsReason) {
  // An opener that throws makes the task itself fail instead of answering.
  struct ThrowingOpener : testing::FakeOpener {
    Status open_path(const std::filesystem::path&) override { throw std::runtime_error("shell gone"); }
  };
  struct App2 : testing::FakeApp {
    ThrowingOpener throwing;
    Opener& opener() override { return throwing; }
  } failing;
  companion_answers("/some/folder");
  std::shared_ptr<FakeResponder> r;
  Invoke c = testing::make_call("open_in_app", {{"url", "https://a.example/s"}}, r);
  ASSERT_TRUE(dispatch_command(failing, c));
  r->wait();
  EXPECT_EQ(r->ok, false);
  const std::string text = r->payload.get<std::string>();
  EXPECT_TRUE(text.starts_with("task ")) << text;
  // The dispatcher's failure handler answers with the runtime's text, which ends with the thrown
  // message in quotes.
  EXPECT_TRUE(text.ends_with(" panicked with message \"shell gone\"")) << text;
}

}  // namespace
}  // namespace quorvex
