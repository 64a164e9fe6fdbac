// Starts the GTK backend for real with the embedded page, a dispatcher that knows two commands
// ("echo", and "bytes", which answers whether the call carried raw bytes) and no setup beyond
// running page_probe.js in the (hidden) window once the page has loaded; prints what the script
// answers and exits. For run_case.sh.
// Usage: quorvex_page_probe <page_probe.js>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/fatal.h"
#include "framework/gtk/web_window.h"
#include "lib/run.h"

namespace {

using namespace quorvex;

std::string script;

void run_script(WebKitWebView* view, App& app) {
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          std::printf("%s\n", text);
          g_free(text);
        } else {
          std::printf("script failed: %s\n", error->message);
        }
        std::fflush(stdout);
        static_cast<App*>(data)->exit(value ? 0 : 1);
      },
      &app);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  script = text.str();

  Builder builder;
  builder.invoke_handler([](App&, Invoke& call) {
    if (call.name == "bytes") {  // whether the call carried raw bytes
      call.responder->resolve(call.bytes_payload);
      return true;
    }
    if (call.name != "echo") return false;
    call.responder->resolve(call.args);
    return true;
  });
  builder.setup([](App& app) -> Status {
    auto window = std::dynamic_pointer_cast<gtk::WebWindow>(app.window("main"));
    if (!window) return std::unexpected("no window main");
    WebKitWebView* view = window->web_view();
    auto start = [](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
      if (event == WEBKIT_LOAD_FINISHED) run_script(v, *static_cast<App*>(data));
    };
    g_signal_connect(view, "load-changed", G_CALLBACK(+start), &app);
    return {};
  });
  auto application = builder.build(create_context(asset_map()));
  if (!application) fatal(application.error());
  const Result<int> code = (*application)->run();
  return code ? *code : 101;
}
