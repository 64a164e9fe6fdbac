/*
 * Gates WebDriver automation on how the process was started and, when it is allowed, ties each
 * automation session to the main window's web view. decide_automation runs first and either keeps
 * the inspector variables or removes both. allow_automation later enables automation on the web
 * context and registers a session handler. That handler labels the session with the product name
 * and version, and answers each request for a browsing context with the view of `main`, which gets
 * a close handler that destroys its toplevel window.
 */
#include "framework/gtk/automation.h"

#include <algorithm>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/web_window.h"

namespace quorvex::gtk {
namespace {

constexpr const char* automation_flag = "--automation";
// Only the first variable decides; an ordinary start clears both.
constexpr const char* inspector_variables[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"};

// The driver closes its browsing context when its session ends; the window goes with it.
void on_close(WebKitWebView* view, gpointer) {
  // Only a real GtkWindow toplevel is destroyed; a view not placed in one is left alone.
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  // If `main` is missing or is not a WebWindow, the session gets no view.
  auto window = std::dynamic_pointer_cast<WebWindow>(app->window("main"));
  if (!window) return nullptr;
  WebKitWebView* view = window->web_view();
  // Every session receives the same view, so the close handler is looked up by its function and
  // connected only once.
  if (!g_signal_handler_find(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(on_close), nullptr))
    g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  const AppContext& context = app->context();
  // Released when this handler returns.
  const OwnedPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), context.identity.product_name.c_str());
  webkit_application_info_set_version(info.get(), context.identity.version.major, context.identity.version.minor,
                                      context.identity.version.patch);
  webkit_automation_session_set_application_info(session, info.get());
  // The GtkApp is passed as a raw pointer, so it must outlive the session's signals.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
}

}  // namespace

bool started_by_driver(const std::vector<std::string>& args, const char* inspector_address) {
  // Index 0 is the program name, so a lone `--automation` doesn't count. The match is exact, so
  // `--automation=1` is refused.
  if (!inspector_address || !*inspector_address || args.size() < 2) return false;
  return std::find(args.begin() + 1, args.end(), automation_flag) != args.end();
}

bool decide_automation(const std::vector<std::string>& args) {
  // Only WEBKIT_INSPECTOR_SERVER is consulted; the HTTP variable alone never turns automation on.
  const bool automated = started_by_driver(args, g_getenv(inspector_variables[0]));
  if (!automated)
    for (const char* name : inspector_variables) g_unsetenv(name);
  return automated;
}

void allow_automation(WebKitWebContext* context, GtkApp& app) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
}

}  // namespace quorvex::gtk
