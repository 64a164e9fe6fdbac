#pragma once
// A window of the window record: a GTK window around a web view that shows the embedded page from
// the app's own scheme, with the host's interface in the page and IPC calls carried to serve_ipc.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "assets/prefetch.h"
#include "context/app_context.h"
#include "framework/framework.h"
#include "framework/gtk/reload_budget.h"

namespace quorvex::gtk {

class GtkApp;

class WebWindow : public Window {
 public:
  // Creates the window hidden or shown as the record says and starts loading its page.
  static std::shared_ptr<WebWindow> create(GtkApp& app, const WindowRecord& record);
  ~WebWindow() override;

  std::string label() const override { return label_; }
  Status unminimize() override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Result<bool> is_focused() override;
  Result<bool> is_visible() override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }

 private:
  WebWindow(GtkApp& app, std::string label) : app_(app), label_(std::move(label)) {}
  Status on_main(const std::function<void()>& work);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  GtkApp& app_;
  std::string label_;
  std::string token_;  // known only to the host script in the app's own page
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string page_url_;
  ReloadBudget reload_budget_{3, std::chrono::minutes(1)};
  guint reload_source_ = 0;  // the pending load after the web process ended
};

// Answers the web view's request for a page of the app's scheme from the embedded assets: a start-up
// script that `prefetch` holds from memory, a large file from a worker, the rest at once.
void serve_scheme_request(const AppContext& context, ScriptPrefetch& prefetch, WebKitURISchemeRequest* request);

}  // namespace quorvex::gtk
