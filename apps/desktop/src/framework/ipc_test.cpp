/*
 * Tests for serving page calls against a `FakeApp`: where calls may come from, which commands
 * reach the dispatcher, the link-opening scope, navigation verdicts, the message dialog and the
 * start-at-login commands. `serve` builds one call for a chosen origin and window and runs
 * `serve_ipc` with a dispatcher that counts its calls. It then blocks until the responder is
 * answered, so every test reads one finished answer. Most tests also check the fakes' recorded
 * effects: opened URLs, shown dialogs, the autostart state.
 */
#include "framework/ipc.h"

#include <gtest/gtest.h>

#include "testing/fake_app.h"

namespace quorvex {
namespace {

using testing::FakeApp;
using testing::FakeResponder;
using testing::make_call;

constexpr std::string_view app_origin = "quorvex://localhost";

// Serves one call and waits for its answer; counts the dispatcher's calls.
struct Served {
  // The call's answer recorder, read by the tests once `serve` has waited on it.
  std::shared_ptr<FakeResponder> responder;
  int dispatched = 0;
};

// `handles` decides whether the dispatcher resolves the call with "handled" and claims it.
// Otherwise it returns false and `serve_ipc` must answer the call itself.
Served serve(FakeApp& app, const std::string& name, Json args = Json::object(), std::string_view origin = app_origin,
             const std::string& window = "main", bool handles = false) {
  Served s;
  Invoke call = make_call(name, std::move(args), s.responder);
  call.window_label = window;
  serve_ipc(
      app,
      [&](App&, Invoke& c) {
        ++s.dispatched;
        if (handles) c.responder->resolve("handled");
        return handles;
      },
      std::move(call), origin);
  s.responder->wait();
  return s;
}

// A rejection must be delivered exactly once, with ok false and the text as a JSON string payload.
void expect_rejected(const Served& s, const std::string& text) {
  EXPECT_EQ(s.responder->ok, std::optional<bool>(false));
  EXPECT_EQ(s.responder->payload, Json(text));
  EXPECT_EQ(s.responder->deliveries, 1);
}

TEST(ServeIpc, OnlyTheAppsOwnPageInTheWindowMainIsServed) {
  FakeApp app;
  struct Case {
    std::string_view origin;
    std::string window;
    std::string error;
  };
  // The origin must match the app's own exactly: another scheme, a loopback address, an added port
  // or an empty origin are all refused. The right origin in a window other than "main" is refused
  // with the window text instead.
  const Case cases[] = {
      {"https://evil.example", "main", "Command set_open_count not allowed from origin https://evil.example"},
      {"http://127.0.0.1:54321", "main", "Command set_open_count not allowed from origin http://127.0.0.1:54321"},
      {"quorvex://localhost:1", "main", "Command set_open_count not allowed from origin quorvex://localhost:1"},
      {"", "main", "Command set_open_count not allowed from origin "},
      {app_origin, "other", "Command set_open_count not allowed on window other"},
  };
  for (const Case& c : cases) {
    const Served s = serve(app, "set_open_count", {{"count", 1}}, c.origin, c.window, true);
    expect_rejected(s, c.error);
    // These checks come before dispatch, so the dispatcher is never called even though it would
    // handle the call.
    EXPECT_EQ(s.dispatched, 0);
  }
}

TEST(ServeIpc, HostCommandsGoToTheDispatcherAndUnhandledNamesAreRejected) {
  FakeApp app;
  // When the dispatcher claims the call, its own answer is the one delivered.
  const Served handled = serve(app, "set_open_count", {{"count", 1}}, app_origin, "main", true);
  EXPECT_EQ(handled.dispatched, 1);
  EXPECT_EQ(handled.responder->payload, Json("handled"));

  // Names the dispatcher declines still reach it once, including a changed letter case and an
  // empty name, and are then answered "not found".
  for (const std::string name : {"nope", "Set_Open_Count", "unknown.command", ""}) {
    const Served s = serve(app, name);
    EXPECT_EQ(s.dispatched, 1) << name;
    expect_rejected(s, "Command " + name + " not found");
  }
}

TEST(ServeIpc, FrameworkCommandsOutsideTheGrantsAreRefused) {
  FakeApp app;
  // These framework names are refused by the window's grants before the dispatcher sees them.
  for (const std::string name : {"window.set_size", "window.close", "window.hide", "updater.check", "dialog.open",
                                 "opener.open_path", "autostart.toggle"}) {
    const Served s = serve(app, name);
    EXPECT_EQ(s.dispatched, 0) << name;
    expect_rejected(s, "Command " + name + " not allowed on window main");
  }
  // Granted, but not something this host carries out.
  expect_rejected(serve(app, "tray.set_tooltip", {{"text", "x"}}),
                  "Command tray.set_tooltip is not available on this system");
}

TEST(ServeIpc, OpenUrlFollowsTheLinkOpeningScope) {
  struct Case {
    std::string url;
    bool opened;
  };
  // Https and http links are opened, and so are links with the other accepted custom scheme. Mail,
  // file, script and empty links are refused, and so is an uppercase scheme.
  const Case cases[] = {
      {"https://example.com/a", true}, {"http://127.0.0.1:54323/privacy", true},
      {"claude://code/abc123", true},  {"mailto:me@example.com", false},
      {"file:///etc/passwd", false},   {"HTTPS://example.com", false},
      {"javascript:alert(1)", false},  {"", false},
  };
  for (const Case& c : cases) {
    // A fresh app for each case means `opener_.urls` holds at most this case's link.
    FakeApp app;
    const Served s = serve(app, "opener.open_url", {{"url", c.url}});
    if (c.opened) {
      EXPECT_EQ(s.responder->ok, std::optional<bool>(true)) << c.url;
      EXPECT_EQ(app.opener_.urls, std::vector<std::string>{c.url});
    } else {
      expect_rejected(s, "Not allowed to open url " + c.url);
      EXPECT_TRUE(app.opener_.urls.empty()) << c.url;
    }
  }
  FakeApp failing;
  // The opener's own failure text becomes the rejection. A missing `url` key gives the
  // argument-error text naming the command and key.
  failing.opener_.fail = "no handler for claude";
  expect_rejected(serve(failing, "opener.open_url", {{"url", "claude://code/x"}}), "no handler for claude");
  expect_rejected(serve(failing, "opener.open_url", {{"link", "https://x"}}),
                  "invalid args `url` for command `opener.open_url`: command opener.open_url missing required key url");
}

TEST(ServeIpc, NoCommandOpensLinksOutsideTheScope) {
  // Clicked links go through opener.open_url like every other link; there is no wider path.
  FakeApp app;
  for (const std::string url : {"mailto:me@example.com", "tel:+4912345", "https://example.com"}) {
    // Every URL is refused by the grants, even one that `opener.open_url` would open.
    const Served s = serve(app, "opener.open_clicked_link", {{"url", url}});
    expect_rejected(s, "Command opener.open_clicked_link not allowed on window main");
  }
  EXPECT_TRUE(app.opener_.urls.empty());
}

TEST(JudgeNavigation, TheWindowKeepsToTheAppsOwnPage) {
  FakeApp app;
  struct Case {
    std::string url;
    bool user_gesture;
    NavigationVerdict verdict;
  };
  using enum NavigationVerdict;
  // App pages load with or without a user gesture, whatever their path, query or fragment. A port,
  // a longer host or an uppercase scheme is refused. Web links and the other accepted scheme open
  // outside only after a user gesture. Every other scheme is refused even with one.
  const Case cases[] = {
      {"quorvex://localhost", false, load},
      {"quorvex://localhost/", false, load},
      {"quorvex://localhost/settings?x=1#y", false, load},
      {"quorvex://localhost?x", false, load},
      {"quorvex://localhost:80/", false, refuse},
      {"quorvex://localhost.evil.example/", false, refuse},
      {"quorvex://localhostx/", true, refuse},
      {"QUORVEX://localhost/", false, refuse},
      {"http://127.0.0.1:8000/", false, refuse},
      {"http://127.0.0.1:8000/", true, open_outside},
      {"https://example.com/a", true, open_outside},
      {"https://example.com/a", false, refuse},
      {"claude://code/abc", true, open_outside},
      {"mailto:me@example.com", true, refuse},
      {"file:///etc/passwd", true, refuse},
      {"about:blank", true, refuse},
      {"data:text/html,<p>x", true, refuse},
      {"javascript:alert(1)", true, refuse},
      {"", true, refuse},
  };
  for (const Case& c : cases)
    EXPECT_EQ(judge_navigation(app.context(), c.url, c.user_gesture), c.verdict) << c.url << " " << c.user_gesture;
}

TEST(ServeIpc, MessageDialogAnswersTheChosenLabel) {
  FakeApp app;
  // The fake dialog answers with this label, and the call's payload must be that label.
  app.dialogs_.answer = "Archive";
  const Served s = serve(app, "dialog.message",
                         {{"title", "Archive all?"},
                          {"message", "12 alerts"},
                          {"kind", "warning"},
                          {"ok_label", "Archive"},
                          {"cancel_label", "Cancel"}});
  EXPECT_EQ(s.responder->ok, std::optional<bool>(true));
  EXPECT_EQ(s.responder->payload, Json("Archive"));
  ASSERT_EQ(app.dialogs_.shown.size(), 1u);
  const MessageDialog& d = app.dialogs_.shown[0];
  EXPECT_EQ(d.title, "Archive all?");
  EXPECT_EQ(d.message, "12 alerts");
  // `kind` "warning" sets the warning flag on the shown dialog.
  EXPECT_TRUE(d.warning);
  EXPECT_EQ(d.ok_label, "Archive");
  EXPECT_EQ(d.cancel_label, "Cancel");
}

TEST(ServeIpc, MessageDialogArgumentErrors) {
  FakeApp app;
  // Missing or invalid arguments are rejected before any dialog is shown, with a text naming the
  // key and, for `kind`, the allowed values.
  expect_rejected(
      serve(app, "dialog.message", {{"title", "t"}}),
      "invalid args `message` for command `dialog.message`: command dialog.message missing required key message");
  expect_rejected(serve(app, "dialog.message", {{"message", "m"}, {"kind", "loud"}}),
                  "invalid args `kind` for command `dialog.message`: invalid value: string \"loud\", expected one of "
                  "`info`, `warning`, `error`");
  EXPECT_TRUE(app.dialogs_.shown.empty());

  // Defaults: the product name as title, "Ok" as the only button.
  const Served s = serve(app, "dialog.message", {{"message", "m"}});
  ASSERT_EQ(app.dialogs_.shown.size(), 1u);
  EXPECT_EQ(app.dialogs_.shown[0].title, "Quorvex");
  EXPECT_EQ(app.dialogs_.shown[0].ok_label, "Ok");
  EXPECT_EQ(app.dialogs_.shown[0].cancel_label, "");
  EXPECT_FALSE(app.dialogs_.shown[0].warning);
}

TEST(ServeIpc, StartAtLoginCommands) {
  FakeApp app;
  // Enabling and disabling must change what `autostart.is_enabled` answers next. A read error in
  // the fake becomes the rejection text.
  EXPECT_EQ(serve(app, "autostart.is_enabled").responder->payload, Json(false));
  EXPECT_EQ(serve(app, "autostart.enable").responder->ok, std::optional<bool>(true));
  EXPECT_TRUE(app.autostart_.enabled);
  EXPECT_EQ(serve(app, "autostart.is_enabled").responder->payload, Json(true));
  EXPECT_EQ(serve(app, "autostart.disable").responder->ok, std::optional<bool>(true));
  EXPECT_FALSE(app.autostart_.enabled);
  app.autostart_.read_error = "cannot read the entry";
  expect_rejected(serve(app, "autostart.is_enabled"), "cannot read the entry");
}

}  // namespace
}  // namespace quorvex
