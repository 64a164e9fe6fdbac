// The floor of the IPC benchmark (ipc_bench.mjs): one GTK window around one web view showing the
// same embedded page from the same scheme, with a bare script-message handler "bare" that answers
// every message at once with a fixed text, and nothing else (no host script, no token, no JSON).
// The page settings that keep a hidden page running are the program's, so hidden runs compare
// like with like.
//
// Reads one request a line on standard input, a JSON object {"visible": bool, "body": text}: shows
// or hides the window, runs the body in the page as an async function and prints its value (or
// "error: ..."), one line. Prints "ready" once the page has loaded; ends at the end of its input.
// With QUORVEX_BENCH_BARE_BLANK set it shows an empty page instead, to tell the page's share of a
// round trip from the engine's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "bare_scheme.h"
#include "build_settings.h"

namespace {

GtkWidget* window = nullptr;
WebKitWebView* view = nullptr;

void print_line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void run_body(const std::string& body) {
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          print_line(std::string("error: ") + error->message);
          g_error_free(error);
          return;
        }
        gchar* text = jsc_value_to_string(value);
        print_line(text);
        g_free(text);
        g_object_unref(value);
      },
      nullptr);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (status != G_IO_STATUS_NORMAL || !line) return G_SOURCE_CONTINUE;
  const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  g_free(line);
  if (!request.is_object() || !request.contains("body")) {
    print_line("error: not a request");
    return G_SOURCE_CONTINUE;
  }
  if (request.value("visible", false)) {
    gtk_widget_show(window);
  } else {
    gtk_widget_hide(window);
  }
  run_body(request["body"].get<std::string>());
  return G_SOURCE_CONTINUE;
}

WebKitSettings* page_settings() {
  WebKitSettings* settings = webkit_settings_new();
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "HiddenPageDOMTimerThrottling" || id == "DOMTimersThrottling" ||
        id == "PageVisibilityBasedProcessSuppression" || id == "HiddenPageCSSAnimationSuspension")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* web = webkit_web_context_get_default();
  register_bare_scheme(web);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(
      content, "script-message-with-reply-received::bare",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
        JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), R"({"ok":true,"value":null})");
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        return TRUE;
      }),
      nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  WebKitSettings* settings = page_settings();
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                      "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     static bool listening = false;
                     if (event != WEBKIT_LOAD_FINISHED || listening) return;
                     listening = true;
                     print_line("ready");
                     GIOChannel* input = g_io_channel_unix_new(0);
                     g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
                     g_io_channel_unref(input);
                   }),
                   nullptr);
  if (g_getenv("QUORVEX_BENCH_BARE_BLANK")) {
    webkit_web_view_load_html(view, "<!doctype html><title>blank</title>", nullptr);
  } else {
    webkit_web_view_load_uri(view, (std::string(quorvex::build_settings::app_origin) + "/").c_str());
  }
  gtk_main();
  return 0;
}
