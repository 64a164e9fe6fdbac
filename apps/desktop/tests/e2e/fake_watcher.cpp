// A stand-in StatusNotifierWatcher for tests: owns the watcher's name on the session bus, accepts
// registrations and lists them, so a test can find the tray item and read it with gdbus. Prints
// "ready" once it owns the name, then one line per registration.

#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The only interface in the node, which main passes as node->interfaces[0].
constexpr const char* xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)xml";

// Registered item names in arrival order, duplicates kept. on_get lists them for
// RegisteredStatusNotifierItems.
std::vector<std::string> items;

void on_method(GDBusConnection* bus, const char* sender, const char* path, const char* iface, const char* method,
               GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  const char* service = nullptr;
  // Both methods take one string, so one "(&s)" read serves either. The pointer borrows from
  // params and is valid only during this call.
  g_variant_get(params, "(&s)", &service);
  if (g_str_equal(method, "RegisterStatusNotifierItem")) {
    // A bare object path means the caller's own connection.
    std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
    // For sender ":1.42" and service "/StatusNotifierItem", the stored name is
    // ":1.42/StatusNotifierItem". A bus name is stored unchanged.
    items.push_back(item);
    g_dbus_connection_emit_signal(bus, nullptr, path, iface, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", item.c_str()), nullptr);
    std::printf("registered %s\n", item.c_str());
    // Flushed so a test reading the pipe sees each line at once.
    std::fflush(stdout);
  }
  // Both methods get an empty reply. RegisterStatusNotifierHost is accepted but recorded nowhere.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error, gpointer) {
  if (g_str_equal(name, "RegisteredStatusNotifierItems")) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const std::string& i : items) g_variant_builder_add(&b, "s", i.c_str());
    return g_variant_builder_end(&b);
  }
  // Always true, whether or not any host registered.
  if (g_str_equal(name, "IsStatusNotifierHostRegistered")) return g_variant_new_boolean(TRUE);
  if (g_str_equal(name, "ProtocolVersion")) return g_variant_new_int32(0);
  // Any other name is an unknown-property error.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "fake_watcher: no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  // No setter is given, matching the read-only properties.
  static const GDBusInterfaceVTable vtable = {on_method, on_get, nullptr, {}};
  if (!g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                         &error)) {
    std::fprintf(stderr, "fake_watcher: %s\n", error->message);
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The object is registered before the name is requested. A caller who sees the name can call the
  // object at once.
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const char*, gpointer l) {
        std::fprintf(stderr, "fake_watcher: lost the watcher's name\n");
        g_main_loop_quit(static_cast<GMainLoop*>(l));
      },
      loop, nullptr);
  g_main_loop_run(loop);
  // Reached only after the name is lost and the loop quits, so the exit is always a failure.
  return 1;
}
