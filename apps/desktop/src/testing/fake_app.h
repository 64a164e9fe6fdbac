/*
 * Implements App in memory, with public fields that tests set before a call (fail_menu_item,
 * fail_tray, data_dir, autostart_) and read afterwards (window calls, trays, exit_code). A "main"
 * FakeWindow exists from construction, menus become FakeMenu lists, and run_on_main runs its work
 * at once on the calling thread. FakeResponder lets a test block until a call is answered from a
 * runtime thread. The destructor stops update threads before shutting down the runtime.
 */
#pragma once
// An in-memory stand-in for the window framework, for tests of host logic without a display.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "context/app_context.h"
#include "framework/framework.h"
#include "runtime/runtime.h"
#include "update/update_thread.h"

namespace quorvex::testing {

// deliver stores the result and counts deliveries under the mutex, then wakes every waiter in
// wait().
class FakeResponder : public Responder {
 public:
  std::optional<bool> ok;  // set once answered
  Json payload;
  int deliveries = 0;
  std::mutex mutex;
  std::condition_variable cv;

  // Waits until the call is answered (tasks answer from other threads).
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate also covers an answer delivered before wait() is called.
    cv.wait(lock, [&] { return ok.has_value(); });
  }

 protected:
  void deliver(bool success, Json value) override {
    std::lock_guard lock(mutex);
    ok = success;
    payload = std::move(value);
    ++deliveries;
    cv.notify_all();
  }
};

// show, hide and set_focus change their flag before recording the call. A window set to fail still
// changes state while each call returns the failure.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  Status unminimize() override { return record("unminimize"); }
  Status show() override {
    visible = true;
    return record("show");
  }
  Status hide() override {
    visible = false;
    return record("hide");
  }
  Status set_focus() override {
    focused = true;
    return record("set_focus");
  }
  // These reads never fail, even when `fail` is set.
  Result<bool> is_focused() override { return focused; }
  Result<bool> is_visible() override { return visible; }

  std::vector<std::string> calls;
  bool visible = false;
  bool focused = false;
  std::optional<std::string> fail;  // when set, every action fails with this text

 private:
  Status record(const char* what) {
    calls.emplace_back(what);
    if (fail) return std::unexpected(*fail);
    return {};
  }
  std::string label_;
};

class FakeMenuItem : public MenuItem {
 public:
  FakeMenuItem(std::string id, std::string text, bool enabled, std::optional<bool> checked)
      : id_(std::move(id)), text(std::move(text)), enabled(enabled), checked(checked) {}
  std::string id() const override { return id_; }
  // set_checked always succeeds, so the mark always follows what the shell asks for.
  Status set_checked(bool c) override {
    checked = c;
    return {};
  }
  std::string id_;
  std::string text;
  bool enabled;
  std::optional<bool> checked;  // empty for a normal item
};

class FakeMenu : public Menu {
 public:
  std::vector<MenuEntry> entries;
};

class FakeTray : public TrayIcon {
 public:
  // tooltip is initialised from spec, which works because spec is declared before it.
  explicit FakeTray(TrayIconSpec s) : spec(std::move(s)), tooltip(spec.tooltip) {}
  std::string id() const override { return spec.id; }
  // Guarded by the mutex so that a tooltip set on one thread can be read with current_tooltip on
  // another; tooltip_sets counts every set.
  Status set_tooltip(const std::string& text) override {
    std::lock_guard lock(mutex);
    tooltip = text;
    ++tooltip_sets;
    return {};
  }
  std::string current_tooltip() {
    std::lock_guard lock(mutex);
    return tooltip;
  }
  TrayIconSpec spec;
  std::mutex mutex;
  std::string tooltip;
  int tooltip_sets = 0;
};

class FakeAutostart : public Autostart {
 public:
  Result<bool> is_enabled() override {
    // read_error makes only the read fail; enable and disable still succeed and change `enabled`.
    if (read_error) return std::unexpected(*read_error);
    return enabled;
  }
  Status enable() override {
    enabled = true;
    return {};
  }
  Status disable() override {
    enabled = false;
    return {};
  }
  bool enabled = false;
  std::optional<std::string> read_error;
};

class FakeDialogs : public Dialogs {
 public:
  // Each dialog is recorded, and the same preset answer is returned every time.
  std::string message(const MessageDialog& d) override {
    shown.push_back(d);
    return answer;
  }
  // The argument is ignored; the preset `picked` is returned as is.
  std::optional<PickedFolder> pick_folder(const std::string&) override { return picked; }
  std::vector<MessageDialog> shown;
  std::string answer;
  std::optional<PickedFolder> picked;
};

class FakeOpener : public Opener {
 public:
  // The URL or path is recorded before the preset failure is returned.
  Status open_url(const std::string& url) override {
    urls.push_back(url);
    if (fail) return std::unexpected(*fail);
    return {};
  }
  Status open_path(const std::filesystem::path& p) override {
    paths.push_back(p);
    if (fail) return std::unexpected(*fail);
    return {};
  }
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> paths;
  std::optional<std::string> fail;
};

class FakeApp : public App {
 public:
  // The "main" window exists from the start; a test that needs no window clears the map.
  FakeApp() : context_(app_context(AssetMap{})), runtime_(2, 4) {
    windows["main"] = std::make_shared<FakeWindow>("main");
  }
  // An update thread started by setup holds this application: it is stopped before anything goes.
  ~FakeApp() override {
    stop_update_threads(*this);
    runtime_.shutdown();
  }

  const AppContext& context() const override { return context_; }
  std::shared_ptr<Window> window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second;
  }
  Result<std::shared_ptr<MenuItem>> menu_item(const std::string& id, const std::string& text, bool enabled) override {
    // Only the item whose id equals fail_menu_item fails; when fail_menu_item is empty, no id
    // matches.
    if (fail_menu_item == id) return std::unexpected("cannot create menu item " + id);
    return std::make_shared<FakeMenuItem>(id, text, enabled, std::nullopt);
  }
  Result<std::shared_ptr<MenuItem>> check_item(const std::string& id, const std::string& text, bool enabled,
                                               bool checked) override {
    if (fail_menu_item == id) return std::unexpected("cannot create menu item " + id);
    return std::make_shared<FakeMenuItem>(id, text, enabled, checked);
  }
  // Menu building never fails here.
  Result<std::shared_ptr<Menu>> menu(const std::vector<MenuEntry>& entries) override {
    auto m = std::make_shared<FakeMenu>();
    m->entries = entries;
    return m;
  }
  // A tray is entered into `trays` only on success, so a failed build leaves nothing behind.
  Result<std::shared_ptr<TrayIcon>> build_tray(TrayIconSpec spec) override {
    if (fail_tray) return std::unexpected(*fail_tray);
    auto t = std::make_shared<FakeTray>(std::move(spec));
    trays[t->id()] = t;
    return t;
  }
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override {
    auto it = trays.find(std::string(id));
    return it == trays.end() ? nullptr : it->second;
  }
  Autostart& autostart() override { return autostart_; }
  Dialogs& dialogs() override { return dialogs_; }
  Opener& opener() override { return opener_; }
  Runtime& runtime() override { return runtime_; }
  // The work runs synchronously on the caller's thread, so its effects are visible as soon as this
  // returns.
  void run_on_main(const std::function<void()>& work) override { work(); }
  void exit(int code) override { exit_code = code; }
  Result<std::filesystem::path> app_data_dir() override {
    // With data_dir unset there is no data folder, so any marker lookup fails.
    if (!data_dir) return std::unexpected("no application data folder");
    return *data_dir;
  }

  FakeWindow& main_window() { return static_cast<FakeWindow&>(*windows["main"]); }
  std::shared_ptr<FakeTray> tray(const std::string& id) {
    auto it = trays.find(id);
    return it == trays.end() ? nullptr : it->second;
  }

  std::map<std::string, std::shared_ptr<Window>> windows;
  std::map<std::string, std::shared_ptr<FakeTray>> trays;
  std::optional<std::string> fail_menu_item;
  std::optional<std::string> fail_tray;
  std::optional<std::filesystem::path> data_dir;
  std::optional<int> exit_code;
  FakeAutostart autostart_;
  FakeDialogs dialogs_;
  FakeOpener opener_;

 private:
  AppContext context_;
  Runtime runtime_;
};

// An IPC call with a fake responder, as the framework would hand it to the dispatcher.
inline Invoke make_call(std::string name, Json args, std::shared_ptr<FakeResponder>& responder) {
  // The caller's responder is replaced with a fresh one, which it keeps in order to wait for the
  // answer. The call is always labelled as coming from "main".
  responder = std::make_shared<FakeResponder>();
  Invoke call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.window_label = "main";
  call.responder = responder;
  return call;
}

}  // namespace quorvex::testing
