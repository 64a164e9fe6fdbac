// The app's scheme handler with start-up scripts decompressed ahead, for a request that comes before
// its script is ready: a bare web view whose scheme is answered by the program's handler, with the
// decompression held back until the first script has been asked for. Prints what it saw, one line
// each, and exits 0 once the page has rendered (1 after 60 s):
//   first script asked before its prefetch ran
//   page rendered
//   prefetch holds 0 bytes
//   requests released on the main thread only
// For run_case.sh. Usage: quorvex_prefetch_probe

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "build_settings.h"
#include "framework/gtk/main_thread.h"
#include "framework/gtk/web_window.h"
#include "lib/run.h"

namespace {

using namespace quorvex;

const AppContext* context = nullptr;
ScriptPrefetch* prefetch = nullptr;
std::move_only_function<void()> held_work;  // the decompression, until the first script is asked for
int code = 1;

void print_line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// The requests of the scheme released so far, and those of them released off the main thread: the
// web engine's objects are not thread-safe.
std::atomic<int> released = 0, released_elsewhere = 0;
std::atomic<bool> early_released = false;  // the script's request that waited for its prefetch

void note_release(gpointer early, GObject*) {
  ++released;
  if (!gtk::is_main_thread()) ++released_elsewhere;
  if (early) early_released = true;
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const bool early = held_work && path.ends_with(".js");
  g_object_weak_ref(G_OBJECT(request), note_release, GINT_TO_POINTER(early));
  gtk::serve_scheme_request(*context, *prefetch, request);
  if (early) {
    print_line("first script asked before its prefetch ran");
    std::thread(std::move(held_work)).detach();
    held_work = nullptr;
  }
}

// Polls the page until React has put something into its root element.
void wait_for_render(WebKitWebView* view) {
  webkit_web_view_call_async_javascript_function(
      view,
      "for (let i = 0; i < 600; ++i) {"
      "  if (document.getElementById('root')?.childElementCount > 0) return true;"
      "  await new Promise((r) => setTimeout(r, 100));"
      "}"
      "return false;",
      -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value && jsc_value_to_boolean(value)) {
          print_line("page rendered");
          print_line("prefetch holds " + std::to_string(prefetch->held_bytes()) + " bytes");
          if (early_released && released_elsewhere == 0) print_line("requests released on the main thread only");
          else
            print_line(std::to_string(released_elsewhere) + " of " + std::to_string(released) +
                       " requests released off the main thread" +
                       (early_released ? "" : ", the early script's not released yet"));
          code = 0;
        } else {
          print_line(std::string("page did not render: ") + (error ? error->message : "nothing in #root"));
        }
        if (error) g_error_free(error);
        if (value) g_object_unref(value);
        gtk_main_quit();
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gtk::mark_main_thread();
  static const AppContext app_context = create_context(asset_map());
  static ScriptPrefetch scripts;
  context = &app_context;
  prefetch = &scripts;
  scripts.start(app_context.assets, [](std::move_only_function<void()> work) {
    held_work = std::move(work);
    return true;
  });

  const std::string_view origin = build_settings::app_origin;
  const std::string scheme(origin.substr(0, origin.find(':')));
  WebKitWebContext* web = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), answer, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_context(web);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) wait_for_render(v);
                   }),
                   nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(origin) + "/").c_str());
  gtk_widget_show_all(window);
  g_timeout_add_seconds(
      60,
      [](gpointer) {
        print_line("timed out");
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return code;
}
