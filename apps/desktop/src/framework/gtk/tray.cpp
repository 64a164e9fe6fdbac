/*
 * Publishes the tray icon as a StatusNotifierItem object on the session bus, with a dbusmenu tree
 * and a matching GTK popup menu built from the same entries. It falls back to a GtkStatusIcon when
 * there is no bus, no watcher, or registration fails. Tray::create decodes the PNG, builds the
 * menus, then publishes. Publishing registers the object, exports the menu, claims a unique bus
 * name and watches the watcher's name; when the watcher appears, try_register registers the item,
 * and the reply decides whether the fallback shows. Bus reads go through on_get to property, and
 * method calls go through on_method to popup_menu and tray_event.
 */
#include "framework/gtk/tray.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <unistd.h>

#include <atomic>

#include "context/app_context.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/main_thread.h"

namespace quorvex::gtk {
namespace {

// Object path of the registered item interface; NewToolTip is emitted from here too.
constexpr const char* item_path = "/StatusNotifierItem";
// Where the dbusmenu server is exported, and what the Menu property reports while a menu exists.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
// Key under which every row and widget keeps its own g_strdup copy of the item id, freed with
// g_free along with the object; the activation handlers read it back.
constexpr const char* id_key = "quorvex-item-id";

using NodeInfoPtr = OwnedPtr<GDBusNodeInfo, g_dbus_node_info_unref>;

// Parsed in publish, where interfaces[0] is this single interface, so its property and method
// names must match the ones property() and on_method compare against.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The icon as the protocol carries it: ARGB32 in network byte order.
GVariant* pixmaps(GdkPixbuf* pixbuf) {
  GVariantBuilder list;
  // The array is always built; with a null pixbuf it stays empty, which is what ToolTip sends as
  // its pixmap list.
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (pixbuf) {
    // Guarantees four bytes per pixel: a pixbuf that has alpha is only referenced, and one without
    // gets an opaque alpha channel added in a new pixbuf; either way rgba holds one reference of
    // its own.
    ObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                               : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    const int width = gdk_pixbuf_get_width(rgba.get()), height = gdk_pixbuf_get_height(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    std::string argb;
    argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows are addressed through the rowstride, since a row may be padded past width*4; x*4
        // relies on the alpha channel added above.
        const guchar* p = pixels + y * stride + x * 4;
        // GdkPixbuf keeps R,G,B,A, and the bytes are reordered to A,R,G,B; a pixel (10,20,30,255)
        // is written as 255,10,20,30.
        argb += static_cast<char>(p[3]);
        argb += static_cast<char>(p[0]);
        argb += static_cast<char>(p[1]);
        argb += static_cast<char>(p[2]);
      }
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    // "@ay" takes the ready byte array variant directly, and the builder consumes its floating
    // reference.
    g_variant_builder_add(&list, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&list);
}

Result<ObjectPtr<GdkPixbuf>> decode_png(const std::vector<unsigned char>& png) {
  ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* raw = nullptr;
  // If the loader could not be made, raw stays null and the message falls back to "not a PNG
  // image". A failed write skips the close in this condition, which is why the loader is closed
  // below.
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw) ||
      !gdk_pixbuf_loader_close(loader.get(), &raw)) {
    ErrorPtr error(raw);
    // Ends the loader when the write failed and the close in the condition was skipped; any error
    // from this close is dropped.
    if (loader) gdk_pixbuf_loader_close(loader.get(), nullptr);
    return std::unexpected(std::string("the tray image cannot be decoded: ") +
                           (error ? error->message : "not a PNG image"));
  }
  // The pixbuf belongs to the loader; ref_object takes a reference of our own so it outlives the
  // loader.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return std::unexpected("the tray image cannot be decoded: no image");
  return ref_object(pixbuf);
}

}  // namespace

// ---- menu items ------------------------------------------------------------------------------------

Status TrayMenuItem::set_checked(bool checked) {
  // Only items made with a check state (a non-empty checked_) can change it; for the others this
  // returns an error naming the id.
  if (!checked_) return std::unexpected("the menu item " + id_ + " has no check mark");
  // On the main thread the mark is drawn at once. From other threads a closure holding
  // shared_from_this keeps the item alive until it runs, so the call returns before the mark
  // changes, and the item must be owned by a shared_ptr.
  if (is_main_thread()) {
    checked_ = checked;
    apply();
    return {};
  }
  post_to_main([self = shared_from_this(), checked] {
    self->checked_ = checked;
    self->apply();
  });
  return {};
}

void TrayMenuItem::apply() {
  // Items without a check state draw as unchecked.
  const bool on = checked_.value_or(false);
  for (DbusmenuMenuitem* item : dbus_views_)
    dbusmenu_menuitem_property_set_int(
        item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
        on ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  // GTK items go through restore so that the activation their own set_active reports is ignored by
  // the activate handler.
  for (GtkCheckMenuItem* item : gtk_views_) restore(item);
}

void TrayMenuItem::restore(GtkCheckMenuItem* item) {
  // Only the menu handler changes the mark: GTK's own toggle on activation is taken back.
  applying_ = true;
  // The activate handler returns early while applying_ is set, so this redraw fires no menu event.
  gtk_check_menu_item_set_active(item, checked_.value_or(false));
  applying_ = false;
}

// ---- the tray icon ---------------------------------------------------------------------------------

Result<std::shared_ptr<Tray>> Tray::create(GtkApp& app, TrayIconSpec spec) {
  // The image is decoded before any Tray exists, so a bad PNG fails without touching the bus.
  auto icon = decode_png(spec.png);
  if (!icon) return std::unexpected(icon.error());
  // Plain new, as the constructor is private; the shared_ptr is what shared_from_this in
  // set_tooltip relies on.
  std::shared_ptr<Tray> tray(new Tray(app, std::move(spec)));
  tray->icon_ = std::move(*icon);
  // Menus come first, so publish finds menu_root_ when it decides whether to export the menu
  // server.
  tray->build_menus();
  // On failure the tray is dropped here, and its destructor undoes whatever publish had
  // registered.
  if (auto published = tray->publish(); !published) return std::unexpected(published.error());
  return tray;
}

Tray::~Tray() {
  // The watch goes first so no watcher callback reaches a tray being destroyed; unregistering then
  // stops on_get and on_method from getting this pointer.
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
  // ObjectPtr holds only our reference; destroying the widget also ends GTK's hold on the toplevel
  // menu.
  if (popup_) gtk_widget_destroy(popup_.get());
}

void Tray::build_menus() {
  auto* menu = dynamic_cast<TrayMenu*>(spec_.menu.get());
  // Without a TrayMenu there is no dbusmenu root and no popup: popup_menu does nothing and Menu
  // reports "/NO_DBUSMENU".
  if (!menu) return;
  menu_root_.reset(dbusmenu_menuitem_new());
  dbusmenu_menuitem_property_set(menu_root_.get(), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                 DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
  // Sinks the floating reference so popup_ owns the menu.
  popup_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  for (const MenuEntry& entry : menu->entries) {
    // owned_row drops the creation reference at the end of the iteration; after child_append the
    // root keeps the row.
    const ObjectPtr<DbusmenuMenuitem> owned_row(dbusmenu_menuitem_new());
    DbusmenuMenuitem* row = owned_row.get();
    GtkWidget* widget = nullptr;
    auto* item = dynamic_cast<TrayMenuItem*>(entry.item.get());
    // Any entry whose item is not a TrayMenuItem becomes a separator in both menus.
    if (!item) {
      dbusmenu_menuitem_property_set(row, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
      widget = gtk_separator_menu_item_new();
    } else {
      dbusmenu_menuitem_property_set(row, DBUSMENU_MENUITEM_PROP_LABEL, item->text().c_str());
      dbusmenu_menuitem_property_set_bool(row, DBUSMENU_MENUITEM_PROP_ENABLED, item->enabled());
      g_object_set_data_full(G_OBJECT(row), id_key, g_strdup(item->id().c_str()), g_free);
      g_signal_connect(row, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* r, guint, gpointer self) {
                         auto* tray = static_cast<Tray*>(self);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(r), id_key));
                         if (tray->spec_.on_menu_event && id) tray->spec_.on_menu_event(tray->app_, {id});
                       }),
                       this);
      // A check item is made whenever the optional holds a value, even false; only a missing value
      // gives a plain item.
      if (item->checked()) {
        dbusmenu_menuitem_property_set(row, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
        // Both the row and the GTK widget become views of the item, so apply and set_checked
        // update both menus.
        item->watch(row);
        widget = gtk_check_menu_item_new_with_label(item->text().c_str());
        item->watch(GTK_CHECK_MENU_ITEM(widget));
      } else {
        widget = gtk_menu_item_new_with_label(item->text().c_str());
      }
      gtk_widget_set_sensitive(widget, item->enabled());
      g_object_set_data_full(G_OBJECT(widget), id_key, g_strdup(item->id().c_str()), g_free);
      // A raw model pointer for the activate handler, which needs restore and applying().
      g_object_set_data(G_OBJECT(widget), "quorvex-item", item);
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer self) {
                         auto* tray = static_cast<Tray*>(self);
                         auto* model = static_cast<TrayMenuItem*>(g_object_get_data(G_OBJECT(w), "quorvex-item"));
                         // An activation caused by restore or apply, not by the user.
                         if (model && model->applying()) return;
                         // Takes back GTK's own toggle of the mark before forwarding the click, so
                         // the mark only moves through set_checked.
                         if (model && GTK_IS_CHECK_MENU_ITEM(w)) model->restore(GTK_CHECK_MENU_ITEM(w));
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(w), id_key));
                         if (tray->spec_.on_menu_event && id) tray->spec_.on_menu_event(tray->app_, {id});
                       }),
                       this);
    }
    dbusmenu_menuitem_child_append(menu_root_.get(), row);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup_.get()), widget);
  }
  // The check marks start from the items' state.
  for (const MenuEntry& entry : menu->entries)
    if (auto* item = dynamic_cast<TrayMenuItem*>(entry.item.get())) item->apply();
  // Makes the children visible; the menu itself appears only when popped up.
  gtk_widget_show_all(popup_.get());
}

Status Tray::publish() {
  GError* raw = nullptr;
  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr no_bus(raw);
  if (!bus_) {
    // Not an error: create still returns a tray, shown only through the status icon.
    show_fallback(true);  // no session bus: only the classic tray can show the icon
    return {};
  }
  // Static because GDBus keeps this pointer for as long as the object is registered; there is no
  // set_property, so every property is read-only.
  static const GDBusInterfaceVTable vtable = {on_method, on_get, nullptr, {}};
  const NodeInfoPtr node(g_dbus_node_info_new_for_xml(item_xml, nullptr));
  object_id_ =
      g_dbus_connection_register_object(bus_.get(), item_path, node->interfaces[0], &vtable, this, nullptr, &raw);
  if (!object_id_) {
    ErrorPtr error(raw);
    return std::unexpected(std::string("the tray icon cannot be published: ") + (error ? error->message : ""));
  }
  // The menu server is exported only when build_menus made a root.
  if (menu_root_) {
    menu_server_.reset(dbusmenu_server_new(menu_path));
    dbusmenu_server_set_root(menu_server_.get(), menu_root_.get());
  }

  static std::atomic<int> counter{0};
  // The counter keeps names unique among trays of one process; the second tray of process 4242
  // asks for "org.kde.StatusNotifierItem-4242-2".
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  // Asked for at once, so that a bus that refuses the item fails the icon here and not later.
  const VariantPtr owned(
      g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw));
  // A failed or timed-out call (5000 ms) fails create.
  if (!owned) {
    ErrorPtr error(raw);
    return std::unexpected("the tray icon cannot be published: " + std::string(error ? error->message : ""));
  }
  guint32 reply = 0;
  g_variant_get(owned.get(), "(u)", &reply);
  // Any other reply, such as the name already being owned, fails the icon.
  if (reply != 1 /* primary owner */)
    return std::unexpected("the tray icon cannot be published: " + bus_name_ + " is taken");
  // try_register does nothing until this is set.
  name_owned_ = true;
  // GDBus calls one of the two handlers once at the start, so with no watcher running, the
  // vanished handler shows the fallback at once.
  watch_id_ = g_bus_watch_name_on_connection(
      bus_.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer self) {
        auto* tray = static_cast<Tray*>(self);
        tray->watcher_present_ = true;
        tray->try_register();
      },
      [](GDBusConnection*, const char*, gpointer self) {
        auto* tray = static_cast<Tray*>(self);
        tray->watcher_present_ = false;
        tray->show_fallback(true);
      },
      this, nullptr);
  return {};
}

void Tray::try_register() {
  // Registration needs both our own name and a watcher to send it to.
  if (!name_owned_ || !watcher_present_) return;
  g_dbus_connection_call(
      bus_.get(), watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        auto* tray = static_cast<Tray*>(self);
        GError* raw = nullptr;
        const VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        const ErrorPtr error(raw);
        tray->show_fallback(!reply);
      },
      this);
}

void Tray::show_fallback(bool visible) {
  // GtkStatusIcon is deprecated in GTK 3, so its calls are wrapped in these markers.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!visible) {
    // Hiding keeps the status icon, so showing it again reuses it and its signal handlers.
    if (status_icon_) gtk_status_icon_set_visible(status_icon_.get(), FALSE);
    return;
  }
  // Created and connected only once, on its first showing.
  if (!status_icon_) {
    status_icon_.reset(gtk_status_icon_new_from_pixbuf(icon_.get()));
    gtk_status_icon_set_title(status_icon_.get(), app_.context().identity.product_name.c_str());
    g_signal_connect(status_icon_.get(), "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                       auto* tray = static_cast<Tray*>(self);
                       // A left click pops the menu only if menu_on_left_click is set; the click
                       // event is reported either way.
                       if (tray->spec_.menu_on_left_click) tray->popup_menu(0, 0, true);
                       tray->tray_event(MouseButton::left);
                     }),
                     this);
    g_signal_connect(status_icon_.get(), "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                       auto* tray = static_cast<Tray*>(self);
                       tray->popup_menu(0, 0, true);
                       tray->tray_event(MouseButton::right);
                     }),
                     this);
  }
  // Set on every showing, since set_tooltip only updates a status icon that already exists.
  gtk_status_icon_set_tooltip_text(status_icon_.get(), tooltip_.c_str());
  gtk_status_icon_set_visible(status_icon_.get(), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

Status Tray::set_tooltip(const std::string& text) {
  // The page sets the same count every few seconds: an unchanged text costs a comparison.
  if (is_main_thread() && tooltip_ == text) return {};
  post_to_main([self = shared_from_this(), text] {
    if (self->tooltip_ == text) return;
    self->tooltip_ = text;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (self->status_icon_) gtk_status_icon_set_tooltip_text(self->status_icon_.get(), text.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (self->object_id_)
      g_dbus_connection_emit_signal(self->bus_.get(), nullptr, item_path, item_interface, "NewToolTip", nullptr,
                                    nullptr);
  });
  return {};
}

void Tray::tray_event(MouseButton button) {
  if (!spec_.on_tray_event) return;
  // One click is reported as a down followed by an up.
  spec_.on_tray_event(app_, {TrayEventKind::click, button, ButtonState::down});
  spec_.on_tray_event(app_, {TrayEventKind::click, button, ButtonState::up});
}

void Tray::popup_menu(int x, int y, bool at_pointer) {
  if (!popup_) return;
  if (at_pointer) {
    // Used for the status icon, whose signals give no position that is used here.
    gtk_menu_popup_at_pointer(GTK_MENU(popup_.get()), nullptr);
    return;
  }
  GdkWindow* root = gdk_get_default_root_window();
  // A 1x1 rectangle on the root window anchors the menu's top-left corner at the point the host
  // sent.
  const GdkRectangle spot{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup_.get()), root, &spot, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

GVariant* Tray::property(const char* name) {
  const std::string_view n(name);
  const std::string& title = app_.context().identity.product_name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(app_.context().identity.identifier.c_str());
  if (n == "Title") return g_variant_new_string(title.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  // Empty names leave IconPixmap as the only image the item offers.
  if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName") return g_variant_new_string("");
  if (n == "IconPixmap") return pixmaps(icon_.get());
  // The tooltip text goes in the third field, with an empty pixmap list and empty icon name and
  // fourth string.
  if (n == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), tooltip_.c_str(), "");
  if (n == "ItemIsMenu") return g_variant_new_boolean(spec_.menu_on_left_click);
  // "/NO_DBUSMENU" tells the host there is no menu.
  if (n == "Menu") return g_variant_new_object_path(menu_root_ ? menu_path : "/NO_DBUSMENU");
  // Unknown names give null, which on_get turns into an error.
  return nullptr;
}

GVariant* Tray::on_get(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                       gpointer self) {
  GVariant* value = static_cast<Tray*>(self)->property(name);
  // Null from property becomes an UnknownProperty error naming the property.
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void Tray::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                     GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  const std::string_view m(method);
  // Every call is answered at once with an empty reply, before the menu or events run, so the
  // caller never waits on them.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Scroll's arguments are (is), so it returns before the (ii) parse used by the other three
  // methods.
  if (m == "Scroll") return;
  gint32 x = 0, y = 0;
  g_variant_get(params, "(ii)", &x, &y);
  if (m == "Activate") {
    if (tray->spec_.menu_on_left_click) tray->popup_menu(x, y, false);
    tray->tray_event(MouseButton::left);
  } else if (m == "SecondaryActivate") {
    // A secondary activation is reported as the middle button.
    tray->tray_event(MouseButton::middle);
  } else if (m == "ContextMenu") {
    tray->popup_menu(x, y, false);
    tray->tray_event(MouseButton::right);
  }
}

}  // namespace quorvex::gtk
