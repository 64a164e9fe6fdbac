/*
 * Checks each shell function against FakeApp, building a new FakeApp for every case so that no
 * window, tray, autostart or exit state carries over. setup_app is judged by the tray spec and
 * FakeMenu entries it leaves behind, by whether it shows `main`, and by what happens to the hidden
 * marker in the data folder. The handlers are driven with hand-built events, and messages are
 * compared by capturing standard error. ScriptedAutostart scripts the read before a login toggle
 * and the read after it, so every mix of read and write failure can be traced to the final check
 * mark and to what is printed.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/fake_app.h"
#include "testing/fixtures.h"
#include "update/hidden_marker.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::FakeMenu;
using testing::FakeMenuItem;
using testing::TempDir;

// FakeApp's menu_item and check_item build only FakeMenuItem, so this cast is what lets a test
// read text, enabled and checked from a menu entry.
const FakeMenuItem& item(const MenuEntry& e) { return static_cast<const FakeMenuItem&>(*e.item); }

TEST(SetupApp, BuildsTheTrayMenuAndIcon) {
  FakeApp app;
  // Start at login is on, so a checked login item proves that setup read the state rather than
  // using a default.
  app.autostart_.enabled = true;
  ASSERT_TRUE(setup_app(app));

  const auto tray = app.tray("main");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->spec.tooltip, "Quorvex");
  EXPECT_FALSE(tray->spec.menu_on_left_click);
  EXPECT_TRUE(tray->spec.icon_as_template);
  const auto png = tray_icon_png();
  // In PNG the width and height are 4-byte big-endian fields at offsets 16 and 20. Only their last
  // bytes are checked, since 44 fits in one byte. Byte 24 is the bit depth and byte 25 the colour
  // type, where 6 means RGBA.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::vector<unsigned char>(png.begin(), png.end()), tray->spec.png);
  // The PNG header: 44 x 44, 8-bit RGBA.
  EXPECT_EQ(png[16 + 3], 44);
  EXPECT_EQ(png[20 + 3], 44);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);

  // FakeApp::menu always returns a FakeMenu, with its entries in the order setup passed them:
  // open, login, separator, quit.
  const auto& entries = static_cast<FakeMenu&>(*tray->spec.menu).entries;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(item(entries[0]).id(), "open");
  EXPECT_EQ(item(entries[0]).text, "Open Quorvex");
  // Only the login entry is a check item; a plain item leaves checked empty.
  EXPECT_FALSE(item(entries[0]).checked.has_value());
  EXPECT_EQ(item(entries[1]).id(), "login");
  EXPECT_EQ(item(entries[1]).text, "Open at Login");
  EXPECT_EQ(item(entries[1]).checked, std::optional<bool>(true));
  EXPECT_TRUE(entries[2].separator());
  EXPECT_EQ(item(entries[3]).id(), "quit");
  EXPECT_EQ(item(entries[3]).text, "Quit Quorvex");
  for (int i : {0, 1, 3}) EXPECT_TRUE(item(entries[i]).enabled);
}

TEST(SetupApp, AFailedStartAtLoginReadLeavesLoginUncheckedAndIsSaid) {
  FakeApp app;
  app.autostart_.enabled = true;
  // The state is on, but reading it fails. Setup still succeeds and the item is left unchecked, so
  // a failed read counts as off.
  app.autostart_.read_error = "cannot read";
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(app));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cannot read whether Open at Login is on: cannot read\n");
  const auto& entries = static_cast<FakeMenu&>(*app.tray("main")->spec.menu).entries;
  EXPECT_EQ(item(entries[1]).checked, std::optional<bool>(false));
}

TEST(SetupApp, MenuAndTrayFailuresEndSetupWithTheirError) {
  struct Case {
    std::optional<std::string> fail_item, fail_tray;
    std::string error;
  };
  const Case cases[] = {
      {"open", std::nullopt, "cannot create menu item open"},
      {"login", std::nullopt, "cannot create menu item login"},
      {"quit", std::nullopt, "cannot create menu item quit"},
      {std::nullopt, "tray image is not a PNG", "tray image is not a PNG"},
  };
  for (const Case& c : cases) {
    FakeApp app;
    app.fail_menu_item = c.fail_item;
    app.fail_tray = c.fail_tray;
    const Status status = setup_app(app);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.error);
    // build_tray registers a tray only when it succeeds, and a menu item failure ends setup before
    // any tray is built.
    EXPECT_FALSE(app.tray("main")) << "no tray icon remains";
    EXPECT_FALSE(app.main_window().visible);
    // Running the hook again on the same app meets the same failure; run_setup_hook adds its
    // prefix to the error text.
    EXPECT_EQ(run_setup_hook(app, setup_app),
              Status(std::unexpected("error encountered during setup hook: " + c.error)));
  }
}

TEST(SetupApp, TheMarkerDecidesWhetherTheWindowStaysHidden) {
  enum class Marker { none, present, undeletable, empty_folder, no_data_dir };
  struct Case {
    Marker marker;
    bool shown;
  };
  for (const Case c : {Case{Marker::none, true}, Case{Marker::present, false}, Case{Marker::undeletable, true},
                       Case{Marker::empty_folder, true}, Case{Marker::no_data_dir, true}}) {
    TempDir dir;
    FakeApp app;
    // With no data folder app_data_dir fails, so no marker is sought and the window is shown.
    if (c.marker != Marker::no_data_dir) app.data_dir = dir.path();
    // The same name that hidden_marker_path appends to the data folder.
    const fs::path marker = dir.path() / "stay-hidden-after-update";
    if (c.marker == Marker::present) std::ofstream(marker).close();
    // A non-empty folder by the marker's name cannot be deleted as a file.
    if (c.marker == Marker::undeletable) fs::create_directories(marker / "inside");
    // Only a file is the marker: an empty folder of that name is no marker and stays.
    if (c.marker == Marker::empty_folder) fs::create_directories(marker);

    ASSERT_TRUE(setup_app(app));
    EXPECT_EQ(app.main_window().visible, c.shown) << static_cast<int>(c.marker);
    // Showing must take exactly the three steps of show_main_window. Keeping the window hidden
    // must not touch it at all.
    if (c.shown) {
      EXPECT_EQ(app.main_window().calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    } else {
      EXPECT_TRUE(app.main_window().calls.empty());
    }
    // Only a marker file is consumed; the two folder cases are left in place and the window is
    // still shown.
    EXPECT_EQ(fs::exists(marker), c.marker == Marker::undeletable || c.marker == Marker::empty_folder);
  }
}

TEST(HiddenMarker, LiesInTheApplicationDataFolder) {
  FakeApp app;
  EXPECT_EQ(hidden_marker_path(app), std::nullopt);
  app.data_dir = fs::path("/roaming/com.quorvex.desktop");
  EXPECT_EQ(hidden_marker_path(app), fs::path("/roaming/com.quorvex.desktop/stay-hidden-after-update"));
}

TEST(RemoveMarker, IsTrueOnlyWhenAFileWasDeleted) {
  TempDir dir;
  const fs::path file = dir.path() / "marker";
  std::ofstream(file).close();
  EXPECT_TRUE(remove_marker(file));
  EXPECT_FALSE(fs::exists(file));
  // A second removal finds nothing and is false, as is a path whose parent folder is missing.
  EXPECT_FALSE(remove_marker(file)) << "absent";
  EXPECT_FALSE(remove_marker(dir.path() / "missing-folder" / "marker"));
  // The same path made into an empty folder: remove_marker returns false for it and leaves it.
  fs::create_directories(file);
  EXPECT_FALSE(remove_marker(file)) << "a folder";
  EXPECT_TRUE(fs::is_directory(file));
}

TEST(ShowMainWindow, RestoresShowsAndFocusesEvenWhenAStepFails) {
  FakeApp app;
  // Every window action now fails. All three calls are still recorded, so show_main_window keeps
  // going after a failed step.
  app.main_window().fail = "no display";
  show_main_window(app);
  EXPECT_EQ(app.main_window().calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));

  FakeApp without_window;
  // With the map empty, window("main") returns null, which exercises the no-window path.
  without_window.windows.clear();
  show_main_window(without_window);  // nothing to do, and no crash
}

TEST(HandleTrayClick, OnlyALeftButtonReleaseShowsTheWindow) {
  struct Case {
    TrayEventKind kind;
    MouseButton button;
    ButtonState state;
    bool shows;
  };
  const Case cases[] = {
      {TrayEventKind::click, MouseButton::left, ButtonState::up, true},
      {TrayEventKind::click, MouseButton::left, ButtonState::down, false},
      {TrayEventKind::click, MouseButton::right, ButtonState::up, false},
      {TrayEventKind::click, MouseButton::middle, ButtonState::up, false},
      {TrayEventKind::double_click, MouseButton::left, ButtonState::up, false},
      {TrayEventKind::enter, MouseButton::left, ButtonState::up, false},
      {TrayEventKind::move, MouseButton::left, ButtonState::up, false},
      {TrayEventKind::leave, MouseButton::left, ButtonState::up, false},
  };
  for (const Case& c : cases) {
    FakeApp app;
    // Every case except a left-button release on a click is expected to leave the window hidden.
    handle_tray_click(app, {c.kind, c.button, c.state});
    EXPECT_EQ(app.main_window().visible, c.shows)
        << static_cast<int>(c.kind) << "/" << static_cast<int>(c.button) << "/" << static_cast<int>(c.state);
  }
}

TEST(HandleTrayMenu, ActsOnTheChosenId) {
  struct Case {
    std::string id;
    bool shown;
    std::optional<int> exit_code;
  };
  const Case cases[] = {
      {"open", true, std::nullopt},  {"quit", false, 0},        {"Open", false, std::nullopt},
      {"QUIT", false, std::nullopt}, {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeApp app;
    // No id here reaches the login toggle, so autostart stays off and the mark stays false.
    auto login = std::make_shared<FakeMenuItem>("login", "Open at Login", true, false);
    handle_tray_menu(login, app, {c.id});
    EXPECT_EQ(app.main_window().visible, c.shown) << c.id;
    EXPECT_EQ(app.exit_code, c.exit_code) << c.id;
    EXPECT_FALSE(app.autostart_.enabled) << c.id;
    EXPECT_EQ(login->checked, std::optional<bool>(false)) << c.id;
  }
}

// Start at login whose reads and writes answer as scripted.
class ScriptedAutostart : public Autostart {
 public:
  // Each is_enabled call takes the next scripted answer. A toggle makes two reads: one to choose
  // the write, one to set the mark.
  std::vector<Result<bool>> reads;  // answered in order
  std::optional<std::string> write_error;
  std::vector<std::string> writes;
  Result<bool> is_enabled() override {
    Result<bool> r = reads.front();
    reads.erase(reads.begin());
    return r;
  }
  Status enable() override { return write("enable"); }
  Status disable() override { return write("disable"); }

 private:
  // The write is recorded before any failure, so failed attempts also appear in writes.
  Status write(const char* what) {
    writes.emplace_back(what);
    if (write_error) return std::unexpected(*write_error);
    return {};
  }
};

// Overriding autostart() makes the shell reach `scripted` instead of FakeApp's own autostart_.
class ScriptedApp : public FakeApp {
 public:
  Autostart& autostart() override { return scripted; }
  ScriptedAutostart scripted;
};

// The mark shows the state found after the write; where that cannot be read it stays as it was, and
// every failure is said on standard error.
TEST(HandleTrayMenu, LoginTogglesStartAtLoginAndShowsTheStateFound) {
  // Trace of the stale-mark case: the first read is off, so enable is tried and fails with
  // "denied", which is printed. The second read is off, so a mark that was on becomes false. In
  // the {failed, ok, on} case a failed first read is treated as off and prints nothing.
  const Result<bool> on = true, off = false, failed = std::unexpected(std::string("cannot read"));
  const std::optional<std::string> ok, denied = "denied";
  const std::string unreadable = "cannot read whether Open at Login is on: cannot read\n";
  struct Case {
    Result<bool> first;
    std::optional<std::string> write_error;
    Result<bool> second;
    bool mark_before;
    std::string write;
    bool mark;
    std::string said;
  };
  const Case cases[] = {
      {off, ok, on, false, "enable", true, ""},
      {on, ok, off, true, "disable", false, ""},
      {failed, ok, on, false, "enable", true, ""},  // an unreadable state is treated as off
      {off, ok, failed, false, "enable", false, unreadable},
      {on, ok, failed, true, "disable", true, unreadable},
      {off, denied, off, false, "enable", false, "cannot turn on Open at Login: denied\n"},
      {off, denied, off, true, "enable", false, "cannot turn on Open at Login: denied\n"},  // a stale mark
      {on, denied, on, true, "disable", true, "cannot turn off Open at Login: denied\n"},
      {off, denied, failed, false, "enable", false, "cannot turn on Open at Login: denied\n" + unreadable},
  };
  for (const Case& c : cases) {
    ScriptedApp app;
    // Exactly two reads per case, matching the two is_enabled calls that one toggle makes.
    app.scripted.reads = {c.first, c.second};
    app.scripted.write_error = c.write_error;
    auto login = std::make_shared<FakeMenuItem>("login", "Open at Login", true, c.mark_before);
    ::testing::internal::CaptureStderr();
    handle_tray_menu(login, app, {"login"});
    const std::string said = ::testing::internal::GetCapturedStderr();
    SCOPED_TRACE(c.write + (c.write_error ? " failing" : "") + ", mark before " + (c.mark_before ? "on" : "off"));
    // One click makes exactly one write, even when that write fails.
    EXPECT_EQ(app.scripted.writes, std::vector<std::string>{c.write});
    EXPECT_EQ(login->checked, std::optional<bool>(c.mark));
    EXPECT_EQ(said, c.said);
    // Toggling login never shows the window.
    EXPECT_FALSE(app.main_window().visible);
  }
}

// Against FakeAutostart the second click reads the state the first one wrote, so two clicks return
// to off.
TEST(HandleTrayMenu, LoginAgainstTheRealTogglesRoundTrip) {
  FakeApp app;
  auto login = std::make_shared<FakeMenuItem>("login", "Open at Login", true, false);
  handle_tray_menu(login, app, {"login"});
  EXPECT_TRUE(app.autostart_.enabled);
  EXPECT_EQ(login->checked, std::optional<bool>(true));
  handle_tray_menu(login, app, {"login"});
  EXPECT_FALSE(app.autostart_.enabled);
  EXPECT_EQ(login->checked, std::optional<bool>(false));
}

TEST(HandleWindowEvent, CloseHidesInsteadAndOtherEventsAreIgnored) {
  testing::FakeWindow window("main");
  window.visible = true;
  bool prevented = false;
  // An event other than close_requested is ignored, so its null callback is never invoked.
  handle_window_event(window, {WindowEventKind::focused, nullptr});
  EXPECT_TRUE(window.visible);
  // Close must call the event's prevent callback and then hide the window.
  handle_window_event(window, {WindowEventKind::close_requested, [&] { prevented = true; }});
  EXPECT_TRUE(prevented);
  EXPECT_FALSE(window.visible);

  window.fail = "cannot hide";
  // hide fails here; the handler still returns normally.
  handle_window_event(window, {WindowEventKind::close_requested, [] {}});  // the failure is ignored
}

TEST(OnSecondInstance, ShowsTheWindowWhateverTheArguments) {
  FakeApp app;
  // The arguments and folder are ignored; the window is shown and focused regardless.
  on_second_instance(app, {"quorvex", "--anything"}, "/somewhere");
  EXPECT_TRUE(app.main_window().visible);
  EXPECT_TRUE(app.main_window().focused);
}

}  // namespace
}  // namespace quorvex
