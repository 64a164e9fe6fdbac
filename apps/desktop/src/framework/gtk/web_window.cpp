/*
 * Builds the app's GTK windows, each holding a WebKit web view that shows the app's own page
 * through its own URI scheme, and carries the page's messages to the IPC layer. Every window
 * shares one web context, made on first use with the data manager from web_data and with the
 * scheme handler. Requests to the scheme are answered at once, from scripts decompressed ahead of
 * time, or on a worker thread; a table of waiting requests ensures that only the main loop touches
 * WebKit objects. WebWindow::create wires the GTK and WebKit signals to static handlers that reach
 * the window through a raw pointer. on_destroy clears window_ and view_, and on_main and the
 * handlers check those before use. Navigation, alert and confirm dialogs, and reloading after a
 * web process ends (with a wait taken from ReloadBudget) are handled here as well.
 */
#include "framework/gtk/web_window.h"

#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <unordered_map>

#include "assets/serve.h"
#include "build_settings.h"
#include "framework/gtk/automation.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/main_thread.h"
#include "framework/gtk/web_data.h"
#include "framework/ipc.h"

namespace quorvex::embedded {
// The embedded scripts come as raw bytes with an explicit size; embedded_text turns them into
// strings.
extern const unsigned char host_js[];
extern const std::size_t host_js_size;
extern const unsigned char opener_js[];
extern const std::size_t opener_js_size;
}  // namespace quorvex::embedded

namespace quorvex::gtk {
namespace {

// The scheme that serves the app's pages. It is registered on the shared context and marked secure
// and CORS-enabled there.
constexpr const char* scheme = "quorvex";
// Both the name of the script message handler and the detail of the signal that carries its
// messages.
constexpr const char* channel_name = "quorvex";

using ReplyPtr = OwnedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using FeatureListPtr = OwnedPtr<WebKitFeatureList, webkit_feature_list_unref>;
using UserScriptPtr = OwnedPtr<WebKitUserScript, webkit_user_script_unref>;

// Copies exactly `size` bytes, so the data needs no terminating zero.
std::string embedded_text(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Thirty-two hex digits, each taken from the low four bits of one random_device draw, for 128 bits
// in all. The token replaces the placeholder in the host script and is passed to sender_origin so
// that calls made by that script can be told apart.
std::string random_token() {
  std::random_device source;
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += digits[source() & 15];
  return token;
}

// Answers one IPC call through the web view's reply, on the main loop whichever thread answers.
class ScriptResponder : public Responder {
 public:
  // Takes its own references to the reply and the context so both outlive the signal handler. The
  // name is kept only for the text sent when a call is never answered.
  ScriptResponder(WebKitScriptMessageReply* reply, JSCContext* context, std::string name)
      : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)), name_(std::move(name)) {}
  ~ScriptResponder() override {
    // A responder dropped without an answer still sends a rejection, so the page is never left
    // without a reply.
    if (!answered()) reject("Command " + name_ + " ended without an answer");
  }

 protected:
  void deliver(bool ok, Json payload) override {
    // The answer object's text, written around the payload's: {"ok":true,"value":...} or
    // {"error":...,"ok":false}, its keys in the order the page has always seen.
    std::string text(ok ? R"({"ok":true,"value":)" : R"({"error":)");
    // -1 means no indentation, false keeps non-ASCII characters as they are, and `replace`
    // substitutes invalid UTF-8 instead of throwing, so a payload with bad bytes still produces an
    // answer.
    text += payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    text += ok ? "}" : R"(,"ok":false})";
    if (is_main_thread()) {
      send(reply_.get(), context_.get(), text);
      return;
    }
    // The reply and its context go with the work, and are released where it runs: on the main loop.
    post_to_main([reply = std::shared_ptr<WebKitScriptMessageReply>(std::move(reply_)),
                  context = std::shared_ptr<JSCContext>(std::move(context_)),
                  text = std::move(text)] { send(reply.get(), context.get(), text); });
  }

 private:
  static void send(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    // The answer reaches the page as one JavaScript string made in the page's own context.
    const ObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }

  ReplyPtr reply_;
  ObjectPtr<JSCContext> context_;
  std::string name_;
};

// scheme://host[:port] of a URI, or "null".
std::string_view origin_of_uri(const char* uri) {
  if (!uri) return "null";
  std::string_view u(uri);
  const auto sep = u.find("://");
  if (sep == std::string_view::npos) return "null";
  const auto end = u.find_first_of("/?#", sep + 3);
  return u.substr(0, end);
}

WebKitWebContext* shared_web_context(GtkApp& app) {
  // A function-local static: the context is made once, on the first call, with that call's app,
  // and is never freed. The scheme handler gets `app` as its user data, so the app must outlive
  // every request.
  static WebKitWebContext* context = [&app] {
    const ObjectPtr<WebKitWebsiteDataManager> data = make_data_manager(app.web_data());
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data.get());
    // The document-viewer model is the one in which WebKit caches the least.
    webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(
        web, scheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
          auto* app = static_cast<GtkApp*>(data);
          serve_scheme_request(app->context(), app->prefetch(), request);
        },
        &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    // As secure, the app's pages count as a secure context; as CORS-enabled, requests can be made
    // to the scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    if (app.automated()) allow_automation(web, app);
    return web;
  }();
  return context;
}

ObjectPtr<WebKitSettings> page_settings() {
  ObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // No back/forward page cache, and scripts may not open windows on their own.
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // The page keeps polling while the window sits hidden in the tray: no timer throttling, no
  // suspension of hidden pages.
  const FeatureListPtr features(webkit_settings_get_all_features());
  // Features are matched by their identifier; a name this WebKit does not have is simply never
  // found.
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "HiddenPageDOMTimerThrottling" || id == "DOMTimersThrottling" ||
        id == "PageVisibilityBasedProcessSuppression" || id == "HiddenPageCSSAnimationSuspension")
      webkit_settings_set_feature_enabled(settings.get(), feature, FALSE);
  }
  return settings;
}

void add_page_script(WebKitUserContentManager* content, const std::string& source) {
  const std::string pattern = std::string(build_settings::app_origin) + "/*";
  // The allow list ends with a null pointer, as WebKit expects.
  const gchar* const allow[] = {pattern.c_str(), nullptr};
  // Injected into the top frame only, before the page's own scripts run, and only on URLs under
  // app_origin, so the host script never runs on another origin.
  const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

std::string page_url(const WindowRecord& record) {
  std::string url(build_settings::app_origin);
  url += '/';
  // "index.html" maps to the origin followed by "/", and any other page is appended, e.g.
  // "settings.html" gives the origin followed by "/settings.html".
  if (record.url != "index.html") url += record.url;
  return url;
}

}  // namespace

namespace {

// Decompressing an entry this large takes milliseconds: it runs on a worker so input, timers and
// the page's other requests keep going meanwhile.
constexpr std::size_t worker_threshold = 128 * 1024;

// Hands the body to the web engine without a copy: the stream owns it until the engine has read it.
void finish_scheme_request(WebKitURISchemeRequest* request, AssetResponse answer) {
  // The body is moved to the heap and handed to GBytes without copying its bytes; the free
  // function deletes the string once the last reference to the bytes is gone.
  auto* body = new std::string(std::move(answer.body));
  const BytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
  ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  ObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    // A Content-Type header is set as the response's content type and is also kept among the
    // headers; the name is compared without regard to case.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The requests of the app's scheme that wait for an answer made on another thread. Only the main
// loop touches them: the other thread is given a number and posts its answer back under it, so it
// never holds, answers or releases a web engine object, whichever of the two is done first.
class WaitingRequests {
 public:
  // Numbers start at 1 and only grow, so a number is never reused while the program runs.
  std::uint64_t hold(WebKitURISchemeRequest* request) {
    requests_.emplace(++last_, ref_object(request));
    return last_;
  }
  // The request held under `id`, which the table gives up; nothing when none is.
  ObjectPtr<WebKitURISchemeRequest> take(std::uint64_t id) {
    // extract both finds and removes the entry; an unknown or already-taken id gives an empty
    // node, so an answer can finish a request only once.
    auto node = requests_.extract(id);
    return node ? std::move(node.mapped()) : nullptr;
  }

 private:
  std::uint64_t last_ = 0;
  std::unordered_map<std::uint64_t, ObjectPtr<WebKitURISchemeRequest>> requests_;
};

// Never destroyed: a request still waiting when the program ends is not released after WebKit.
WaitingRequests& waiting_requests() {
  static auto* requests = new WaitingRequests;
  return *requests;
}

// Answers the request waiting under `id`, if it still waits. On the main loop only.
void finish_waiting(std::uint64_t id, AssetResponse answer) {
  // Does nothing when the request is no longer held, for instance after serve_prefetched has given
  // it up.
  if (const auto request = waiting_requests().take(id)) finish_scheme_request(request.get(), std::move(answer));
}

// Made on the main loop, filled in by the worker, and deleted by the completion callback.
struct ServeJob {
  const AppContext* context;
  std::uint64_t request;  // its number in waiting_requests
  std::string path;
  AssetResponse answer;
};

void serve_on_worker(const AppContext& context, WebKitURISchemeRequest* request, std::string path) {
  // The job carries only the request's number; the request itself stays in the table on the main
  // loop.
  auto* job = new ServeJob{&context, waiting_requests().hold(request), std::move(path), {}};
  // A GTask calls its callback in the main context that was the thread default where the task was
  // made, which here is the main loop, and the callback takes ownership of the job.
  const ObjectPtr<GTask> task(g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<ServeJob> done(static_cast<ServeJob*>(data));
        finish_waiting(done->request, std::move(done->answer));
      },
      job));
  // No destroy function, because the completion callback already deletes the job.
  g_task_set_task_data(task.get(), job, nullptr);
  // Runs on a GLib worker thread and writes only the job's answer, touching no WebKit object.
  g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<ServeJob*>(data);
    work->answer = serve_asset(work->context->assets, work->context->policy, work->path);
    g_task_return_boolean(t, TRUE);
  });
}

// Answers from the start-up scripts decompressed ahead, when `prefetch` holds `entry`: at once when
// it is ready, else from the main loop once the decompressing thread is done with it.
bool serve_prefetched(const AppContext& context, ScriptPrefetch& prefetch, WebKitURISchemeRequest* request,
                      const AssetEntry& entry) {
  // The request is held before prefetch.take, so its number is already in the table however soon
  // `ready` runs.
  const std::uint64_t id = waiting_requests().hold(request);
  // The callback may run now on the main thread, or later on the decompressing thread, which posts
  // the answer to the main loop. It holds `context` and `entry` by reference, so both must outlive
  // it.
  ScriptPrefetch::Ready ready = [&context, &entry, id](std::optional<std::string> body) {
    AssetResponse answer = asset_answer(&entry, std::move(body), context.policy);
    if (is_main_thread()) return finish_waiting(id, std::move(answer));
    post_to_main([id, answer = std::move(answer)]() mutable { finish_waiting(id, std::move(answer)); });
  };
  if (prefetch.take(entry, ready)) return true;
  waiting_requests().take(id);  // nothing is held for it: it is served as usual
  return false;
}

}  // namespace

void serve_scheme_request(const AppContext& context, ScriptPrefetch& prefetch, WebKitURISchemeRequest* request) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view origin = build_settings::app_origin;
  if (!uri.starts_with(origin) || (uri.size() > origin.size() && uri[origin.size()] != '/')) {
    ErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page: %s", uri.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A missing path is served as the root.
  const std::string_view asset_path = path ? path : "/";
  const AssetEntry* entry = resolve_asset(context.assets, asset_path);
  // Tried in order: the prefetched scripts, then a worker for large entries, then an answer at
  // once. An unknown path goes straight to serve_asset, which makes the answer for it.
  if (entry && serve_prefetched(context, prefetch, request, *entry)) return;
  // For example, an entry of 200 KiB goes to a worker, while one of 100 KiB is answered on the
  // main loop.
  if (entry && entry->size >= worker_threshold) {
    serve_on_worker(context, request, std::string(asset_path));
    return;
  }
  finish_scheme_request(request, serve_asset(context.assets, context.policy, asset_path));
}

std::shared_ptr<WebWindow> WebWindow::create(GtkApp& app, const WindowRecord& record) {
  // The constructor is only reached through `new` here, so every WebWindow is owned by a
  // shared_ptr.
  std::shared_ptr<WebWindow> self(new WebWindow(app, record.label));
  self->token_ = random_token();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window_ = window;
  gtk_window_set_title(GTK_WINDOW(window), record.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), record.width, record.height);
  // Size hints are set only when a minimum is given, since GDK_HINT_MIN_SIZE would otherwise
  // impose a zero minimum.
  if (record.min_width > 0 || record.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = record.min_width;
    hints.min_height = record.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), record.resizable);
  if (record.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  const ObjectPtr<WebKitUserContentManager> owned_content(webkit_user_content_manager_new());
  WebKitUserContentManager* content = owned_content.get();
  // Only the first placeholder is replaced with the window's token. The opener script is added
  // only together with the host script.
  if (app.context().host_global) {
    std::string host = embedded_text(embedded::host_js, embedded::host_js_size);
    const std::string placeholder = "@HOST_TOKEN@";
    if (const auto at = host.find(placeholder); at != std::string::npos)
      host.replace(at, placeholder.size(), self->token_);
    add_page_script(content, host);
    if (app.has_plugin(PluginKind::opener))
      add_page_script(content, embedded_text(embedded::opener_js, embedded::opener_js_size));
  }
  // The detailed signal name limits the handler to the messages of this channel. Like every
  // handler below, it gets the raw pointer, not a share of ownership.
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + channel_name).c_str(),
                   G_CALLBACK(on_message), self.get());
  // A null world name registers the handler in the default script world, the one the page's
  // scripts run in.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel_name, nullptr);

  const ObjectPtr<WebKitSettings> settings = page_settings();
  // Every window uses the one shared context, so all windows share the data manager and the scheme
  // handler.
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_web_context(app),
                                             "user-content-manager", content, "settings", settings.get(),
                                             "is-controlled-by-automation", app.automated(), nullptr));
  if (app.has_plugin(PluginKind::dialog))
    g_signal_connect(self->view_, "script-dialog", G_CALLBACK(on_script_dialog), self.get());
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), self.get());
  g_signal_connect(self->view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self.get());

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view_));
  // The view is shown now even when the window is not, so showing the window later shows the page
  // too.
  gtk_widget_show(GTK_WIDGET(self->view_));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), self.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());

  // Kept so that a reload after the web process ends can fall back to the start page.
  self->page_url_ = page_url(record);
  webkit_web_view_load_uri(self->view_, self->page_url_.c_str());
  if (record.visible) gtk_widget_show(window);
  return self;
}

WebWindow::~WebWindow() = default;

Status WebWindow::on_main(const std::function<void()>& work) {
  // window_ is read and cleared only on the main thread, so the check inside the call is the one
  // that counts. After destruction, the work is skipped and an error names the window.
  bool alive = true;
  run_on_main_sync([&] {
    alive = window_ != nullptr;
    if (alive) work();
  });
  if (!alive) return std::unexpected("the window " + label_ + " was destroyed");
  return {};
}

Status WebWindow::unminimize() {
  return on_main([this] { gtk_window_deiconify(GTK_WINDOW(window_)); });
}
Status WebWindow::show() {
  return on_main([this] { gtk_widget_show(window_); });
}
Status WebWindow::hide() {
  return on_main([this] { gtk_widget_hide(window_); });
}
Status WebWindow::set_focus() {
  return on_main([this] { gtk_window_present(GTK_WINDOW(window_)); });
}

Result<bool> WebWindow::is_focused() {
  bool focused = false;
  // An error from on_main, meaning a destroyed window, is passed on instead of a default false.
  if (auto s = on_main([&] { focused = gtk_window_is_active(GTK_WINDOW(window_)); }); !s)
    return std::unexpected(s.error());
  return focused;
}

Result<bool> WebWindow::is_visible() {
  bool visible = false;
  if (auto s = on_main([&] { visible = gtk_widget_get_visible(window_); }); !s) return std::unexpected(s.error());
  return visible;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // A listener can keep the window open by calling the given function during window_event; the
  // lambda holds `prevented` by reference, so it is valid only inside that call.
  bool prevented = false;
  self->app_.window_event(*self, {WindowEventKind::close_requested, [&prevented] { prevented = true; }});
  return prevented;  // TRUE keeps the window
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->app_.window_event(*self, {WindowEventKind::focused, nullptr});
  // FALSE lets GTK go on with its own handling of the focus change.
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->app_.window_event(*self, {WindowEventKind::unfocused, nullptr});
  return FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The pending reload is cancelled so its timeout can never run on a window that is gone.
  if (self->reload_source_) g_source_remove(self->reload_source_);
  self->reload_source_ = 0;
  // window_ and view_ are cleared before any listener runs, so on_main and the handlers already
  // see the window as gone. window_destroyed comes last because nothing may touch self after it.
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->app_.window_event(*self, {WindowEventKind::destroyed, nullptr});
  self->app_.window_destroyed(self->label_);  // may delete self
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  CharPtr text(jsc_value_to_string(value));
  // A null string is decoded as an empty message, which decode_ipc_message answers with a refusal.
  auto decoded = decode_ipc_message(text ? text.get() : "");
  if (const auto* refused = std::get_if<IpcRefusal>(&decoded)) {
    // A refused message gets its rejection at once through a temporary responder with no command
    // name.
    ScriptResponder(reply, jsc_value_get_context(value), "").reject(refused->text);
    return TRUE;
  }
  auto& message = std::get<IpcMessage>(decoded);
  Invoke call;
  call.name = std::move(message.name);
  call.args = std::move(message.args);
  call.bytes_payload = message.bytes;
  call.window_label = self->label_;
  call.responder = std::make_shared<ScriptResponder>(reply, jsc_value_get_context(value), call.name);
  // The origin of the page loaded right now, or "null" once the view is gone; sender_origin weighs
  // it together with the token.
  const std::string_view page_origin = self->view_ ? origin_of_uri(webkit_web_view_get_uri(self->view_)) : "null";
  serve_ipc(self->app_, self->app_.dispatcher(), std::move(call), sender_origin(message, self->token_, page_origin));
  // TRUE tells WebKit the message is handled and the reply will come through the responder.
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
  // Response decisions are left to WebKit; only navigations and new windows are judged.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<WebWindow*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const NavigationVerdict verdict =
      judge_navigation(self->app_.context(), url, webkit_navigation_action_is_user_gesture(action));
  // The window only ever shows the app's own page, and never opens another.
  if (verdict == NavigationVerdict::load && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Links judged to belong outside are handed to the system opener; a failure is only printed.
  if (verdict == NavigationVerdict::open_outside) {
    if (auto opened = self->app_.opener().open_url(url); !opened)
      std::fprintf(stderr, "could not open %s: %s\n", url.c_str(), opened.error().c_str());
  }
  return TRUE;
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Nothing is done once the view is gone, and a termination while a reload is pending books no
  // second reload.
  if (!self->view_ || self->reload_source_) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                    : reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                                                                       : "was ended";
  const auto wait = self->reload_budget_.book(ReloadBudget::Clock::now());
  const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  std::fprintf(stderr, "the web process of the window %s %s; loading the page again in %lld s\n", self->label_.c_str(),
               why, static_cast<long long>((wait_ms + 999) / 1000));
  std::fflush(stderr);
  // The timeout runs once, since it returns G_SOURCE_REMOVE, and it clears reload_source_ first so
  // the next termination can book again.
  self->reload_source_ = g_timeout_add(
      static_cast<guint>(wait_ms),
      [](gpointer data) {
        auto* self = static_cast<WebWindow*>(data);
        self->reload_source_ = 0;
        if (self->view_) {
          const char* uri = webkit_web_view_get_uri(self->view_);
          // The page being shown is loaded again when it is one of the app's URLs; otherwise the
          // window's start page is loaded.
          webkit_web_view_load_uri(self->view_, uri && is_app_url(uri) ? uri : self->page_url_.c_str());
        }
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Prompts and other dialogs return FALSE and get WebKit's default handling.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  // The page waits until the dialog is closed, as alert and confirm always do; the main loop keeps
  // running meanwhile.
  GtkWidget* box =
      gtk_message_dialog_new(self->window_ ? GTK_WINDOW(self->window_) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                             type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
                             GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), self->app_.context().identity.product_name.c_str());
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) gtk_dialog_add_button(GTK_DIALOG(box), "Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "Ok", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // The extra reference keeps the dialog alive after this handler returns; the response handler
  // releases it.
  webkit_script_dialog_ref(dialog);
  // The unary + turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // needs.
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer script) {
                     auto* sd = static_cast<WebKitScriptDialog*>(script);
                     if (webkit_script_dialog_get_dialog_type(sd) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                       webkit_script_dialog_confirm_set_confirmed(sd, response == GTK_RESPONSE_OK);
                     webkit_script_dialog_close(sd);
                     webkit_script_dialog_unref(sd);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   dialog);
  // The box is shown without a nested loop; returning TRUE tells WebKit the dialog is taken care
  // of here.
  gtk_widget_show(box);
  return TRUE;
}

}  // namespace quorvex::gtk
