// The baseline of the start-up benchmark: one GTK window around one web view and nothing else (no
// host script, no IPC, no tray, no single instance, default web settings and data folders),
// showing the same embedded page from the same custom scheme as the program, at the same size,
// served as a floor serves it (bare_scheme.h). A close request hides the window, as the program's
// does, so both idle hidden the same way.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "bare_scheme.h"
#include "build_settings.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* web = webkit_web_context_get_default();
  register_bare_scheme(web);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(web);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(quorvex::build_settings::app_origin) + "/").c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
