#pragma once
// The desktop shell: the tray icon and its menu, the window `main` shown or hidden, the start-hidden
// marker consumed at start-up, and a second start of the program. Plain functions the framework
// calls as hooks and handlers, all on the main thread.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/framework.h"

namespace quorvex {

// The tray image compiled into the program: a 44 x 44 RGBA PNG.
std::span<const unsigned char> tray_icon_png();

// The setup hook: the tray menu with the start-at-login state, the tray icon `main`, the marker
// that keeps the window hidden once, and the update thread. Fails when a menu item, the menu or the
// tray icon cannot be built.
Status setup_app(App& app);

// Unminimizes, shows and focuses the window `main`; does nothing without it; ignores failures.
void show_main_window(App& app);

// Deletes the file `path`; true only when the deletion succeeded (a missing file, or a folder, is
// false).
bool remove_marker(const std::filesystem::path& path);

// The tray menu: `open` shows the window, `quit` exits with 0, `login` toggles start at login and
// sets the check mark of `login_item` to the state then found (left as it was when that cannot be
// read; failures go to standard error); other ids do nothing.
void handle_tray_menu(const std::shared_ptr<MenuItem>& login_item, App& app, const MenuEvent& event);

// A release of the left button over the tray icon shows the window; everything else is ignored.
void handle_tray_click(App& app, const TrayEvent& event);

// A close request hides the window instead.
void handle_window_event(Window& window, const WindowEvent& event);

// A second start of the program shows the window; its arguments and folder are not used.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quorvex
