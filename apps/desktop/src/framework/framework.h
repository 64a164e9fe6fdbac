#pragma once
// The window framework as the host sees it: builder and hooks, windows by label, the tray icon and
// its menu, IPC calls with a responder that answers once, plugins (single instance, opener,
// dialogs, start at login, updater) and the async runtime. Host logic talks only to this
// interface; the GTK + WebKitGTK backend implements it, and tests use a fake.

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quorvex {

struct AppContext;
class Runtime;

using Json = nlohmann::json;

// ---- IPC -------------------------------------------------------------------------------------

// Answers one IPC call exactly once; later answers are dropped. Backends implement deliver().
class Responder {
 public:
  virtual ~Responder() = default;
  void resolve(Json value) { answer(true, std::move(value)); }
  void reject(std::string text) { answer(false, Json(std::move(text))); }
  bool answered() const { return answered_.load(); }

 protected:
  virtual void deliver(bool ok, Json payload) = 0;

 private:
  void answer(bool ok, Json payload) {
    if (!answered_.exchange(true)) deliver(ok, std::move(payload));
  }
  std::atomic<bool> answered_{false};
};

struct Invoke {
  std::string name;
  Json args = Json::object();  // the argument object
  bool bytes_payload = false;  // the call carried raw bytes instead of an object
  std::string window_label;    // the window the call came from
  std::shared_ptr<Responder> responder;
};

// ---- Windows, menus, tray ----------------------------------------------------------------------

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Status unminimize() = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_visible() = 0;
};

enum class WindowEventKind { close_requested, focused, unfocused, resized, moved, destroyed, other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
  // For close_requested: keeps the window open. Null for other kinds.
  std::function<void()> prevent_close;
};

class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual std::string id() const = 0;
  virtual Status set_checked(bool checked) = 0;  // check items only
};

// One entry of a menu: an item made by App, or a separator (null item).
struct MenuEntry {
  std::shared_ptr<MenuItem> item;
  bool separator() const { return !item; }
};

class Menu {
 public:
  virtual ~Menu() = default;
};

struct MenuEvent {
  std::string id;
};

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };
enum class ButtonState { up, down };

struct TrayEvent {
  TrayEventKind kind = TrayEventKind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
};

class App;

struct TrayIconSpec {
  std::string id;
  std::vector<unsigned char> png;  // decoded when the icon is built
  bool icon_as_template = false;
  std::string tooltip;
  std::shared_ptr<Menu> menu;
  bool menu_on_left_click = true;
  std::function<void(App&, const MenuEvent&)> on_menu_event;
  std::function<void(App&, const TrayEvent&)> on_tray_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual std::string id() const = 0;
  virtual Status set_tooltip(const std::string& text) = 0;
};

// ---- Plugins as the host uses them -------------------------------------------------------------

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

struct MessageDialog {
  std::string title;
  std::string message;
  bool warning = true;
  std::string ok_label;  // confirms
  std::string cancel_label;
};

// A folder chosen in the picker: a path, or a URL form of one.
struct PickedFolder {
  std::optional<std::filesystem::path> path;
  std::optional<std::string> url;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Blocks until the user answers; answers the chosen button's label.
  virtual std::string message(const MessageDialog& dialog) = 0;
  // Blocks until the user answers; nothing when cancelled.
  virtual std::optional<PickedFolder> pick_folder(const std::string& title) = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(const std::string& url) = 0;
  // An existing folder that is not a link or junction opens in a file-manager window, anything
  // else with the default action.
  virtual Status open_path(const std::filesystem::path& path) = 0;
};

// ---- The application handle --------------------------------------------------------------------

class App {
 public:
  virtual ~App() = default;
  virtual const AppContext& context() const = 0;
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;

  virtual Result<std::shared_ptr<MenuItem>> menu_item(const std::string& id, const std::string& text, bool enabled) = 0;
  virtual Result<std::shared_ptr<MenuItem>> check_item(const std::string& id, const std::string& text, bool enabled,
                                                       bool checked) = 0;
  virtual Result<std::shared_ptr<Menu>> menu(const std::vector<MenuEntry>& entries) = 0;
  virtual Result<std::shared_ptr<TrayIcon>> build_tray(TrayIconSpec spec) = 0;
  virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) = 0;

  virtual Autostart& autostart() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Opener& opener() = 0;
  virtual Runtime& runtime() = 0;

  // Runs `work` on the main thread (the event loop) and waits for it; from the main thread it
  // runs at once.
  virtual void run_on_main(const std::function<void()>& work) = 0;
  // Asks the event loop to end the process with `code`.
  virtual void exit(int code) = 0;

  // The roaming application data folder joined with the identifier, or an error.
  virtual Result<std::filesystem::path> app_data_dir() = 0;
  std::string package_version() const;
};

// ---- Building --------------------------------------------------------------------------------

// Answers whether it handled the call; an unhandled call is rejected by the framework.
using CommandDispatcher = std::function<bool(App&, Invoke&)>;
using SetupHook = std::function<Status(App&)>;
using WindowEventHook = std::function<void(Window&, const WindowEvent&)>;
using SecondInstanceCallback = std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

enum class PluginKind { single_instance, opener, dialog, autostart, updater };

struct Plugin {
  PluginKind kind;
  SecondInstanceCallback on_second_instance;  // single instance only
  std::vector<std::string> autostart_args;    // start at login only
};

namespace plugins {
Plugin single_instance(SecondInstanceCallback callback);
Plugin opener();
Plugin dialog();
Plugin autostart(std::vector<std::string> args = {});
Plugin updater();
}  // namespace plugins

class Application {
 public:
  virtual ~Application() = default;
  virtual App& handle() = 0;
  // Runs the event loop on the calling (main) thread until the program exits; answers the exit
  // code, or the setup hook's failure as run_setup_hook words it.
  virtual Result<int> run() = 0;
};

// Calls the setup hook; its error comes back as "error encountered during setup hook: <text>".
// Backends call this, so every backend reports a failed setup alike.
Status run_setup_hook(App& app, const SetupHook& hook);

// Collects plugins and hooks in order; the backend turns them into a running application.
class Builder {
 public:
  Builder& plugin(Plugin p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  Builder& invoke_handler(CommandDispatcher d) {
    dispatcher_ = std::move(d);
    return *this;
  }
  Builder& setup(SetupHook h) {
    setup_ = std::move(h);
    return *this;
  }
  Builder& on_window_event(WindowEventHook h) {
    window_hooks_.push_back(std::move(h));
    return *this;
  }

  const std::vector<Plugin>& plugins() const { return plugins_; }
  const CommandDispatcher& dispatcher() const { return dispatcher_; }
  const SetupHook& setup_hook() const { return setup_; }
  const std::vector<WindowEventHook>& window_hooks() const { return window_hooks_; }

  // Builds the application with the context (implemented by the backend). A second start of the
  // program hands its arguments to the running instance and ends the process with code 0 here.
  Result<std::unique_ptr<Application>> build(AppContext context);

 private:
  std::vector<Plugin> plugins_;
  CommandDispatcher dispatcher_;
  SetupHook setup_;
  std::vector<WindowEventHook> window_hooks_;
};

}  // namespace quorvex
