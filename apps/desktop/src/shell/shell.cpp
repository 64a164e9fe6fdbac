/*
 * Sets up the app's tray presence and the handlers for tray, window and second-instance events.
 * setup_app builds the tray menu with an "Open at Login" check item, registers handle_tray_menu
 * and handle_tray_click, shows the main window unless a hidden marker file was there to remove,
 * and starts the update thread. The handlers all end up in show_main_window, in exit, or in
 * toggling autostart through App.
 */
#include "shell/shell.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "update/hidden_marker.h"
#include "update/update_thread.h"

namespace quorvex {
namespace embedded {
extern const unsigned char tray_png[];
extern const std::size_t tray_png_size;
}  // namespace embedded

// The bytes are embedded in the program, so the span stays valid for its whole run.
std::span<const unsigned char> tray_icon_png() { return {embedded::tray_png, embedded::tray_png_size}; }

namespace {

// A failure the user asked about and sees no other sign of.
void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

Status setup_app(App& app) {
  const Result<bool> autostart = app.autostart().is_enabled();
  if (!autostart) say("cannot read whether Open at Login is on: " + autostart.error());
  // An unreadable autostart state is shown unchecked.
  const bool login_checked = autostart.value_or(false);

  auto open = app.menu_item("open", "Open Quorvex", true);
  if (!open) return std::unexpected(open.error());
  auto login = app.check_item("login", "Open at Login", true, login_checked);
  if (!login) return std::unexpected(login.error());
  auto quit = app.menu_item("quit", "Quit Quorvex", true);
  if (!quit) return std::unexpected(quit.error());
  auto menu = app.menu({{*open}, {*login}, {nullptr}, {*quit}});
  if (!menu) return std::unexpected(menu.error());

  TrayIconSpec spec;
  spec.id = "main";
  const auto png = tray_icon_png();
  spec.png.assign(png.begin(), png.end());
  spec.icon_as_template = true;
  spec.tooltip = "Quorvex";
  spec.menu = *menu;
  // Left clicks are handled by handle_tray_click, which shows the window, rather than opening the
  // menu.
  spec.menu_on_left_click = false;
  // The login item is captured so the handler can update its check mark after a toggle.
  spec.on_menu_event = [login_item = *login](App& a, const MenuEvent& e) { handle_tray_menu(login_item, a, e); };
  spec.on_tray_event = handle_tray_click;
  if (auto tray = app.build_tray(std::move(spec)); !tray) return std::unexpected(tray.error());

  const auto marker = hidden_marker_path(app);
  // The marker is removed as it is honoured, so it hides the window for one start only; when it is
  // absent, unremovable or its path unknown, the window is shown.
  if (!marker || !remove_marker(*marker)) show_main_window(app);

  start_update_thread(app);
  return {};
}

void show_main_window(App& app) {
  const auto window = app.window("main");
  // With no main window there is nothing to show.
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

bool remove_marker(const std::filesystem::path& path) {
  std::error_code ec;
  // Only a file is the marker: a folder (or anything else) of that name is left alone.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return false;
  // remove() answers false without an error for a missing file; that also counts as not deleted.
  return std::filesystem::remove(path, ec) && !ec;
}

void handle_tray_menu(const std::shared_ptr<MenuItem>& login_item, App& app, const MenuEvent& event) {
  if (event.id == "open") {
    show_main_window(app);
  } else if (event.id == "quit") {
    app.exit(0);
  } else if (event.id == "login") {
    Autostart& autostart = app.autostart();
    // The toggle works from the current state; an unreadable one counts as off, so the click tries
    // to turn it on.
    const bool enable = !autostart.is_enabled().value_or(false);
    if (const Status written = enable ? autostart.enable() : autostart.disable(); !written)
      say(std::string(enable ? "cannot turn on" : "cannot turn off") + " Open at Login: " + written.error());
    // The mark shows what is there now; a state that cannot be read leaves it as it was.
    const Result<bool> found = autostart.is_enabled();
    if (!found) {
      say("cannot read whether Open at Login is on: " + found.error());
    } else if (login_item) {
      (void)login_item->set_checked(*found);
    }
  }
}

void handle_tray_click(App& app, const TrayEvent& event) {
  // Only the left button's release counts, so one click shows the window once and other buttons
  // are ignored.
  if (event.kind == TrayEventKind::click && event.button == MouseButton::left && event.state == ButtonState::up)
    show_main_window(app);
}

void handle_window_event(Window& window, const WindowEvent& event) {
  if (event.kind != WindowEventKind::close_requested) return;
  // Cancelling the close and hiding keeps the window, so show_main_window can bring it back later.
  if (event.prevent_close) event.prevent_close();
  (void)window.hide();
}

// A second launch only brings the running window forward; its arguments and folder are not used.
void on_second_instance(App& app, const std::vector<std::string>&, const std::string&) { show_main_window(app); }

}  // namespace quorvex
