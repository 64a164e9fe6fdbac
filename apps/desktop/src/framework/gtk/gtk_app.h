#pragma once
// The GTK 3 + WebKitGTK application: the App handle the host's hooks receive and the event loop.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assets/prefetch.h"
#include "context/app_context.h"
#include "framework/framework.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/web_data.h"
#include "runtime/runtime.h"

namespace quorvex::gtk {

class WebWindow;
class Tray;
class SingleInstance;

class GtkAutostart : public Autostart {
 public:
  GtkAutostart(std::string name, std::vector<std::string> args) : name_(std::move(name)), args_(std::move(args)) {}
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

 private:
  std::string name_;
  std::vector<std::string> args_;
};

class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(class GtkApp& app) : app_(app) {}
  std::string message(const MessageDialog& dialog) override;
  std::optional<PickedFolder> pick_folder(const std::string& title) override;

 private:
  GtkApp& app_;
};

class GtkOpener : public Opener {
 public:
  Status open_url(const std::string& url) override;
  Status open_path(const std::filesystem::path& path) override;
};

class GtkApp : public App, public Application {
 public:
  // `automated`: WebKitWebDriver started this process for a session (automation.h). `web_data`:
  // where the web view keeps the page's data (web_data.h).
  GtkApp(AppContext context, const Builder& builder, bool automated, WebData web_data);
  ~GtkApp() override;

  // Application
  App& handle() override { return *this; }
  Result<int> run() override;

  // App
  const AppContext& context() const override { return context_; }
  std::shared_ptr<Window> window(std::string_view label) override;
  Result<std::shared_ptr<MenuItem>> menu_item(const std::string& id, const std::string& text, bool enabled) override;
  Result<std::shared_ptr<MenuItem>> check_item(const std::string& id, const std::string& text, bool enabled,
                                               bool checked) override;
  Result<std::shared_ptr<Menu>> menu(const std::vector<MenuEntry>& entries) override;
  Result<std::shared_ptr<TrayIcon>> build_tray(TrayIconSpec spec) override;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
  Autostart& autostart() override { return autostart_; }
  Dialogs& dialogs() override { return dialogs_; }
  Opener& opener() override { return opener_; }
  Runtime& runtime() override { return runtime_; }
  void run_on_main(const std::function<void()>& work) override;
  void exit(int code) override;
  Result<std::filesystem::path> app_data_dir() override;

  // For the backend's parts.
  bool has_plugin(PluginKind kind) const;
  bool automated() const { return automated_; }
  const WebData& web_data() const { return web_data_; }
  const CommandDispatcher& dispatcher() const { return dispatcher_; }
  ScriptPrefetch& prefetch() { return prefetch_; }
  void window_event(Window& window, const WindowEvent& event);
  void window_destroyed(const std::string& label);
  GtkWindow* main_gtk_window();
  // Claims the single instance when that plugin is registered; answers false when this process
  // handed over to a running one.
  Result<bool> claim_instance();

 private:
  void ready();
  // Releases what the run holds, as every ending does after the event loop.
  void release_run();

  AppContext context_;
  std::vector<Plugin> plugins_;
  CommandDispatcher dispatcher_;
  SetupHook setup_;
  std::vector<WindowEventHook> window_hooks_;
  Runtime runtime_;
  GtkAutostart autostart_;
  GtkDialogs dialogs_;
  GtkOpener opener_;
  std::unique_ptr<SingleInstance> instance_;
  ScriptPrefetch prefetch_;

  std::mutex mutex_;  // guards the two maps
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<Tray>, std::less<>> trays_;

  MainLoopPtr loop_;
  int exit_code_ = 0;
  std::optional<std::string> setup_error_;
  bool automated_ = false;
  WebData web_data_;
};

}  // namespace quorvex::gtk
