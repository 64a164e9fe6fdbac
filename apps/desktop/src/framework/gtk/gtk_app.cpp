/*
 * Implements the framework's App and Application on GTK. Builder::build prepares the process,
 * makes a GtkApp and has it claim the single instance before run(). run() installs the ending
 * paths, clears old copies and makes the copy of the page's data, starts prefetching start-up
 * scripts, and runs the main loop. A high-priority idle callback then creates the windows and
 * calls the setup hook inside the loop. Windows and trays live in maps behind one mutex, so any
 * thread can look them up, while dialogs, tray building and exit go through the main loop.
 */
#include "framework/gtk/gtk_app.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "framework/gtk/automation.h"
#include "framework/gtk/ending.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/main_thread.h"
#include "framework/gtk/single_instance.h"
#include "framework/gtk/tray.h"
#include "framework/gtk/web_window.h"
#include "framework/gtk/xdg.h"
#include "os/os.h"

namespace quorvex {
namespace gtk {
namespace {

// An unreadable current folder is passed on as an empty text instead of failing the hand-over.
std::string working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

// ---- start at login, dialogs, opener ------------------------------------------------------------

Result<bool> GtkAutostart::is_enabled() { return os::autostart_enabled(name_); }

Status GtkAutostart::enable() {
  const auto executable = os::executable_path();
  // Without the program's own path, nothing is registered for login.
  if (!executable) return std::unexpected("the program's own path cannot be read");
  return os::autostart_enable(name_, *executable, args_);
}

Status GtkAutostart::disable() { return os::autostart_disable(name_); }

namespace {

// Shows a dialog on the main loop and waits for its answer. The dialogs have no owner and no
// grab, so the window stays usable and each dialog answers on its own, in any order. Off the
// main thread the caller simply waits; on it, a loop of its own runs until the answer comes.
template <typename Answer>
Answer ask_on_main(const std::function<void(std::function<void(Answer)>)>& show) {
  // Held through a shared pointer because `done` is copied into signal data that can outlive this
  // call.
  struct Pending {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Answer> answer;
  };
  auto pending = std::make_shared<Pending>();
  auto done = [pending](Answer answer) {
    std::lock_guard lock(pending->mutex);
    pending->answer = std::move(answer);
    pending->answered.notify_all();
  };
  // Off the main thread, the dialog is shown through the main loop while this thread sleeps until
  // `done` stores an answer.
  if (!is_main_thread()) {
    post_to_main([show, done] { show(done); });
    std::unique_lock lock(pending->mutex);
    pending->answered.wait(lock, [&] { return pending->answer.has_value(); });
    return std::move(*pending->answer);
  }
  // Blocking on the main thread would stall the loop that the dialog needs, so the loop is
  // iterated here instead; other events, including other dialogs, keep being handled meanwhile.
  show(done);
  GMainContext* context = g_main_context_default();
  for (;;) {
    {
      // The answer is checked under the lock before each blocking iteration, so an answer already
      // given returns without another wait.
      std::lock_guard lock(pending->mutex);
      if (pending->answer) return std::move(*pending->answer);
    }
    g_main_context_iteration(context, TRUE);
  }
}

// A local folder gives a path; otherwise its URI is kept; if the chooser yields neither, both stay
// empty.
PickedFolder picked_folder(GtkFileChooser* chooser) {
  PickedFolder folder;
  if (CharPtr path{gtk_file_chooser_get_filename(chooser)}) {
    folder.path = std::filesystem::path(path.get());
  } else if (CharPtr uri{gtk_file_chooser_get_uri(chooser)}) {
    folder.url = std::string(uri.get());
  }
  return folder;
}

}  // namespace

std::string GtkDialogs::message(const MessageDialog& d) {
  return ask_on_main<std::string>([&d](std::function<void(std::string)> done) {
    const GtkMessageType kind = d.warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
    GtkWidget* box =
        gtk_message_dialog_new(nullptr, GtkDialogFlags(0), kind, GTK_BUTTONS_NONE, "%s", d.message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), d.title.c_str());
    if (!d.cancel_label.empty()) gtk_dialog_add_button(GTK_DIALOG(box), d.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), d.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    struct Answering {
      std::function<void(std::string)> done;
      std::string ok, cancel;
    };
    // The cancel answer falls back to the ok label. With ok "Delete" and no cancel label, closing
    // the dialog any way answers "Delete".
    auto* answering = new Answering{std::move(done), d.ok_label, d.cancel_label.empty() ? d.ok_label : d.cancel_label};
    // The Answering data is deleted by the destroy notifier when the handler goes away with the
    // dialog.
    g_signal_connect_data(
        box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
          auto* a = static_cast<Answering*>(data);
          a->done(response == GTK_RESPONSE_OK ? a->ok : a->cancel);
          gtk_widget_destroy(GTK_WIDGET(dialog));
        }),
        answering, [](gpointer data, GClosure*) { delete static_cast<Answering*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(box));
  });
}

std::optional<PickedFolder> GtkDialogs::pick_folder(const std::string& title) {
  using Answer = std::optional<PickedFolder>;
  return ask_on_main<Answer>([&title](std::function<void(Answer)> done) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    // Non-modal, so the main window stays usable while the picker is open.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), FALSE);
    auto* answering = new std::function<void(Answer)>(std::move(done));
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
          auto* answer = static_cast<std::function<void(Answer)>*>(data);
          Answer picked;
          if (response == GTK_RESPONSE_ACCEPT) {
            PickedFolder folder = picked_folder(GTK_FILE_CHOOSER(native));
            // An accepted choice with neither path nor URL answers nothing, as a cancel does.
            if (folder.path || folder.url) picked = std::move(folder);
          }
          (*answer)(std::move(picked));
          // Dropping the reference from gtk_file_chooser_native_new ends the chooser and, with it,
          // the handler's data.
          g_object_unref(native);  // the reference taken when it was made
        }),
        answering, [](gpointer data, GClosure*) { delete static_cast<std::function<void(Answer)>*>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

Status GtkOpener::open_url(const std::string& url) { return os::shell_open(url); }

Status GtkOpener::open_path(const std::filesystem::path& path) { return os::open_path(path); }

// ---- the application --------------------------------------------------------------------------------

namespace {

// How long start-up scripts decompressed ahead wait for their request.
constexpr guint prefetch_seconds = 30;

// A thread that cannot be started is reported as false rather than thrown.
bool run_detached(std::move_only_function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Uses the first autostart plugin's arguments; with none registered, no extra arguments are
// passed.
std::vector<std::string> autostart_args(const std::vector<Plugin>& plugins) {
  for (const Plugin& p : plugins)
    if (p.kind == PluginKind::autostart) return p.autostart_args;
  return {};
}

}  // namespace

// The builder's plugins and hooks are copied, so the app does not depend on the builder
// afterwards; autostart_ reads the identifier and plugin arguments from the members already
// filled.
GtkApp::GtkApp(AppContext context, const Builder& builder, bool automated, WebData web_data)
    : context_(std::move(context)),
      plugins_(builder.plugins()),
      dispatcher_(builder.dispatcher()),
      setup_(builder.setup_hook()),
      window_hooks_(builder.window_hooks()),
      runtime_(4, 16),
      autostart_(context_.identity.identifier, autostart_args(plugins_)),
      dialogs_(*this),
      automated_(automated),
      web_data_(std::move(web_data)) {}

// The runtime is shut down in the body, before any member is destroyed.
GtkApp::~GtkApp() { runtime_.shutdown(); }

bool GtkApp::has_plugin(PluginKind kind) const {
  for (const Plugin& p : plugins_)
    if (p.kind == kind) return true;
  return false;
}

Result<bool> GtkApp::claim_instance() {
  // A driver's session needs this very process: handing it over to a running instance would end
  // the session before it starts.
  if (automated_) return true;
  // Only the first single-instance plugin is used; without one, every start counts as the first.
  for (const Plugin& p : plugins_) {
    if (p.kind != PluginKind::single_instance) continue;
    // A null callback makes a second start do nothing in this process.
    auto callback = p.on_second_instance;
    instance_ = std::make_unique<SingleInstance>(
        context_.identity.identifier, [this, callback](const std::vector<std::string>& args, const std::string& cwd) {
          if (callback) callback(*this, args, cwd);
        });
    // True means this process holds the instance. False means a running instance took the
    // arguments and working folder, and build() then ends this process.
    return instance_->claim(os::program_arguments(), working_folder());
  }
  return true;
}

Result<int> GtkApp::run() {
  // From here on every ending leaves the loop below as Quit does, and releases what the run holds.
  end_on_signals([this] { exit(0); });
  // With the display gone, the loop cannot be left normally. The copy is released here, the
  // streams are flushed because _Exit does not flush them, and the process ends with code 1
  // without destructors.
  end_on_lost_display([this] {
    release_run();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  });
  // Here, not when the folders are looked at: a start that a running instance takes over makes no
  // copy, and removes none while that instance may be making its own.
  if (!web_data_.copy_parent.empty()) remove_ended_copies(web_data_.copy_parent, web_data_.identifier);
  // Where copies went when the runtime folder was not set, before it had to be private.
  remove_ended_copies(g_get_user_cache_dir(), web_data_.identifier);
  copy_web_data(web_data_);
  // The start-up scripts are decompressed while the web process starts, and whatever its first
  // load did not take is not kept past the start.
  prefetch_.start(context_.assets, run_detached);
  // After prefetch_seconds (30), whatever the first load did not take is dropped; the timer holds
  // a raw `this`.
  g_timeout_add_seconds(
      prefetch_seconds,
      [](gpointer self) {
        static_cast<GtkApp*>(self)->prefetch_.release();
        return G_SOURCE_REMOVE;
      },
      this);
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  // High priority puts ready() ahead of ordinary sources once the loop runs, so windows are made
  // and setup runs on the main thread inside the loop.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) {
        static_cast<GtkApp*>(self)->ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_.get());
  // A Quit, a signal and a failed setup all reach this line, and each releases the copy before
  // run() answers.
  release_run();
  // A setup failure is answered instead of the exit code.
  if (setup_error_) return std::unexpected(*setup_error_);
  return exit_code_;
}

void GtkApp::release_run() {
  // The program ends without destructors: the copy of the page's data goes now, after the web
  // engine's processes, which would write into it again.
  if (web_data_.copy) {
    end_web_processes(std::chrono::seconds(5));
    web_data_.copy.reset();
  }
}

void GtkApp::ready() {
  for (const WindowRecord& record : context_.windows) {
    // One WebWindow for each record, made outside the lock and stored under its label; a later
    // record with the same label replaces the earlier one.
    auto window = WebWindow::create(*this, record);
    std::lock_guard lock(mutex_);
    windows_[record.label] = std::move(window);
  }
  // A failed hook quits the loop at once, and run() then answers the hook's error.
  if (auto status = run_setup_hook(*this, setup_); !status) {
    setup_error_ = status.error();
    g_main_loop_quit(loop_.get());
  }
}

std::shared_ptr<Window> GtkApp::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

GtkWindow* GtkApp::main_gtk_window() {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find("main");
  // Null when there is no window `main`, for instance after window_destroyed removed it.
  return it == windows_.end() ? nullptr : it->second->gtk_window();
}

void GtkApp::window_event(Window& window, const WindowEvent& event) {
  // Every hook sees every event, in the order the hooks were registered.
  for (const WindowEventHook& hook : window_hooks_) hook(window, event);
}

void GtkApp::window_destroyed(const std::string& label) {
  // The lock is declared after `gone`, so it unlocks first, and the last release of the window
  // never runs while mutex_ is held.
  std::shared_ptr<WebWindow> gone;  // released after the lock
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    gone = std::move(it->second);
    windows_.erase(it);
  }
}

Result<std::shared_ptr<MenuItem>> GtkApp::menu_item(const std::string& id, const std::string& text, bool enabled) {
  // Items are made at once, off any thread; nullopt marks a plain item, and a value marks a check
  // item with its state.
  return std::make_shared<TrayMenuItem>(id, text, enabled, std::nullopt);
}

Result<std::shared_ptr<MenuItem>> GtkApp::check_item(const std::string& id, const std::string& text, bool enabled,
                                                     bool checked) {
  return std::make_shared<TrayMenuItem>(id, text, enabled, checked);
}

Result<std::shared_ptr<Menu>> GtkApp::menu(const std::vector<MenuEntry>& entries) {
  // Separators (null items) pass, but any item not made by this app fails the whole menu.
  for (const MenuEntry& e : entries)
    if (e.item && !dynamic_cast<TrayMenuItem*>(e.item.get()))
      return std::unexpected("the menu item " + e.item->id() + " was not made by this application");
  return std::make_shared<TrayMenu>(entries);
}

Result<std::shared_ptr<TrayIcon>> GtkApp::build_tray(TrayIconSpec spec) {
  std::shared_ptr<TrayIcon> built;
  std::string error;
  // Built on the main thread while this thread waits. The results come back through captured
  // locals, and the error stays empty on success.
  run_on_main_sync([&] {
    // Saved before `spec` is moved into Tray::create.
    const std::string id = spec.id;
    auto tray = Tray::create(*this, std::move(spec));
    if (!tray) {
      error = tray.error();
      return;
    }
    std::lock_guard lock(mutex_);
    // A second tray with the same id replaces the stored one.
    trays_[id] = *tray;
    built = *tray;
  });
  if (!built) return std::unexpected(error);
  return built;
}

std::shared_ptr<TrayIcon> GtkApp::tray_by_id(std::string_view id) {
  std::lock_guard lock(mutex_);
  const auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second;
}

void GtkApp::run_on_main(const std::function<void()>& work) { run_on_main_sync(work); }

void GtkApp::exit(int code) {
  // Posted, so exit can come from any thread or from a signal source. If the loop doesn't exist
  // yet, only the code is stored.
  post_to_main([this, code] {
    exit_code_ = code;
    if (loop_) g_main_loop_quit(loop_.get());
  });
}

Result<std::filesystem::path> GtkApp::app_data_dir() {
  auto roaming = os::roaming_app_data();
  if (!roaming) return std::unexpected(roaming.error());
  // The identifier becomes the last path component under the roaming folder.
  return *roaming / context_.identity.identifier;
}

}  // namespace gtk

Result<std::unique_ptr<Application>> Builder::build(AppContext context) {
  // Records the calling thread as the main thread before anything else runs.
  gtk::mark_main_thread();
  gtk::forget_relative_xdg_folders();
  // Decided before gtk_init_check and before any web context exists, as decide_automation
  // requires, because it may clear the inspector variables.
  const bool automated = gtk::decide_automation(os::program_arguments());
  gtk::WebData web_data = gtk::decide_web_data(context.identity.identifier);
  // Failure here means there is no display; the message names $DISPLAY or says it is unset.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open the display ") + (display ? display : "(DISPLAY is not set)"));
  }
  auto app = std::make_unique<gtk::GtkApp>(std::move(context), *this, automated, std::move(web_data));
  auto first = app->claim_instance();
  if (!first) return std::unexpected(first.error());
  if (!*first) {
    // A running instance took over this start.
    std::fflush(stdout);
    // The app made above is neither run nor released; ending with 0 skips all destructors.
    std::_Exit(0);
  }
  return std::unique_ptr<Application>(std::move(app));
}

}  // namespace quorvex
