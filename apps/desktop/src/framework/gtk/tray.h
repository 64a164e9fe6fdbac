#pragma once
// The tray: menus and their items, and the tray icon as a StatusNotifierItem on the session bus
// with a dbusmenu menu, shown through GtkStatusIcon while no StatusNotifierWatcher owns its name.

#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "framework/gtk/gobject_ptr.h"

namespace quorvex::gtk {

class GtkApp;

class TrayMenuItem : public MenuItem, public std::enable_shared_from_this<TrayMenuItem> {
 public:
  TrayMenuItem(std::string id, std::string text, bool enabled, std::optional<bool> checked)
      : id_(std::move(id)), text_(std::move(text)), enabled_(enabled), checked_(checked) {}
  std::string id() const override { return id_; }
  Status set_checked(bool checked) override;

  const std::string& text() const { return text_; }
  bool enabled() const { return enabled_; }
  std::optional<bool> checked() const { return checked_; }  // main thread only
  // The drawn copies of this item; each follows the check state.
  void watch(DbusmenuMenuitem* item) { dbus_views_.push_back(item); }
  void watch(GtkCheckMenuItem* item) { gtk_views_.push_back(item); }
  void restore(GtkCheckMenuItem* item);
  // True while the item itself changes a drawn check mark (GTK reports that as an activation).
  bool applying() const { return applying_; }
  // Draws the current check state in every copy (main thread).
  void apply();

 private:
  std::string id_, text_;
  bool enabled_;
  std::optional<bool> checked_;
  bool applying_ = false;
  std::vector<DbusmenuMenuitem*> dbus_views_;
  std::vector<GtkCheckMenuItem*> gtk_views_;
};

class TrayMenu : public Menu {
 public:
  explicit TrayMenu(std::vector<MenuEntry> entries) : entries(std::move(entries)) {}
  std::vector<MenuEntry> entries;
};

class Tray : public TrayIcon, public std::enable_shared_from_this<Tray> {
 public:
  // Decodes the image and puts the icon in the tray; fails when the image is not a PNG or the item
  // cannot be published on the bus.
  static Result<std::shared_ptr<Tray>> create(GtkApp& app, TrayIconSpec spec);
  ~Tray() override;

  std::string id() const override { return spec_.id; }
  Status set_tooltip(const std::string& text) override;

 private:
  Tray(GtkApp& app, TrayIconSpec spec) : app_(app), spec_(std::move(spec)), tooltip_(spec_.tooltip) {}
  Status publish();
  void build_menus();
  void show_fallback(bool visible);
  void try_register();
  void tray_event(MouseButton button);
  void popup_menu(int x, int y, bool at_pointer);
  GVariant* property(const char* name);

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                        GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                          gpointer self);

  GtkApp& app_;
  TrayIconSpec spec_;
  std::string tooltip_;
  ObjectPtr<GdkPixbuf> icon_;
  ObjectPtr<GDBusConnection> bus_;
  guint object_id_ = 0, watch_id_ = 0;
  std::string bus_name_;
  bool name_owned_ = false;
  bool watcher_present_ = false;
  ObjectPtr<DbusmenuMenuitem> menu_root_;
  ObjectPtr<DbusmenuServer> menu_server_;
  ObjectPtr<GtkWidget> popup_;  // our reference; destroyed first
  ObjectPtr<GtkStatusIcon> status_icon_;
};

}  // namespace quorvex::gtk
